// The remote frontend: the console shown in a web page. zelserve starts the program with
// one end of a socket as an inherited descriptor (named by ZEL_REMOTE_SOCKET) and relays
// the messages of console/frontends/remote_protocol.h between it and the page. The
// display goes out as the regions of pixels that changed, in palette indices, compressed;
// the cursor, blinking cells and the speaker's tones go out as they are, and the page
// draws and sounds them. Keys come in as the page's key events and are turned into PC
// keys as the window turns its own; the mouse comes in in display pixels.
#pragma once

#include <memory>
#include <string>

#include "console/console.h"

namespace pc {

// True when the environment names the socket of a remote frontend.
bool RemoteFrontendAvailable();

// Takes the inherited socket. On failure returns nothing and says why.
std::unique_ptr<Frontend> MakeRemoteFrontend(std::string& error);

// For tests: a frontend on a socket the caller made; it closes the descriptor at its end.
std::unique_ptr<Frontend> MakeRemoteFrontendOn(int socket_fd);

}  // namespace pc
