// Process entry of the player.
// The window, input, audio and game hacks are not built yet, so the player says so and stops.
#include <cstdio>

int main(int, char **)
{
    std::printf("KRVX Panorama: the player cannot run a game yet; only the emulator core's "
                "components and their tests are built so far.\n");
    return 0;
}
