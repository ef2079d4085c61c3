// The program each runner layer is linked into on its own, with every object of the
// layer and only the layers below it: a call from the layer into one above it is an
// undefined reference at that link, so the build stops there.
int main() { return 0; }
