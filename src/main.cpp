// Process entry of the player.
#include "app.h"

int main(int argc, char **argv) { return app_main(argc, argv); }
