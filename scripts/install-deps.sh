#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when they are missing.
# As root it runs apt-get (updating the package lists first); otherwise it only names
# what is missing, so that a developer without root can install it by hand.
set -euo pipefail

required=(
  cmake g++ make pkg-config   # the build
  libgtest-dev libgmock-dev   # unit and lesson-level tests
  libbenchmark-dev            # in-process benchmarks under bench/
  libvterm-dev                # the screen of programs a lesson starts
  libsdl2-dev                 # the window frontend and the speaker
  libpng-dev                  # PNG screenshots
  console-setup-linux unifont zlib1g-dev  # the CP437 glyphs are built from their fonts
  libchafa-dev                # the terminal frontend's graphics: symbols, sixel, kitty, iTerm2
  libncurses-dev              # the terminal descriptions (terminfo): cursor addressing, colours
  libtomlplusplus-dev         # the classroom: class files
  libsodium-dev               # the classroom: the teacher's password hash
  libsqlite3-dev libpq-dev    # the classroom: roster and results (SQLite, or PostgreSQL)
  postgresql                  # the classroom's storage tests run a scratch PostgreSQL server
  nginx                       # the classroom test of two servers behind a proxy
  bubblewrap                  # the classroom: each student's lesson in a sandbox
  tmux                        # the terminal frontend test drives zel in a tmux pane
  xterm                       # the terminal frontend's sixel test (xterm as a VT340)
  xvfb xdotool libx11-dev     # the window frontend tests: a private X server, keys, clicks
  netpbm                      # PCX fixtures (ppmtopcx) and their reference decodings (pcxtoppm)
  libboost-dev                # zelserve: HTTP and WebSocket (Beast over Asio)
  chromium chromium-driver python3  # the browser tests: headless Chromium through WebDriver
  mandoc                      # the manual pages are linted by the tests
  dpkg-dev man-db             # make package (dpkg-shlibdeps) and the test of the installed pages
  vim                         # the lesson syntax file is tested in vim -es
  desktop-file-utils shared-mime-info  # the install test validates the desktop entry and MIME type
  clang libclang-rt-dev       # make fuzz: the libFuzzer targets and their runtime
)
optional=(
  hyperfine                   # whole-process benchmarks
  bwbasic                     # the reference interpreter the benchmarks compare with
  time                        # the window frontend's memory in the benchmarks
  espeak-ng                   # speech for the speech program
  python3-pcbasic             # the PC emulator the painter's reference pictures are made with
)

missing() {
  local pkg out=()
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || out+=("$pkg")
  done
  echo "${out[@]:-}"
}

need=$(missing "${required[@]}" "${optional[@]}")
[ -z "$need" ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing Debian packages: $need" >&2
  echo "install-deps: run 'sudo apt-get install $need' (or 'make' as root)" >&2
  exit 0
fi

export DEBIAN_FRONTEND=noninteractive
echo "install-deps: installing $need"
apt-get update -qq
# Optional packages may be unavailable on some mirrors; the required ones may not.
apt-get install -y -qq --no-install-recommends $(missing "${required[@]}") >/dev/null
opt=$(missing "${optional[@]}")
if [ -n "$opt" ]; then
  apt-get install -y -qq --no-install-recommends $opt >/dev/null ||
    echo "install-deps: optional packages not installed: $opt" >&2
fi
