// The X client library that SDL's "x11" video driver loaded for its windows,
// reached for the few X calls SDL does not offer.
#pragma once

// That loaded copy opened once more (dlclose it when done), never another
// copy; nullptr when the video driver is not "x11" or no X library is loaded.
void* x_library_open();
