// Compiled with the platform layer's include directories only: must fail, the LAN server lies above.
#include "lan/server.hpp"
