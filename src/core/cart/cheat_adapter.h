// Pass-through cheat adapters between the console and the cartridge: the code-patching kind
// (six codes, "./ggenie.bin") and the RAM kind with three hardware types (four codes,
// "./areplay.bin"). Each boots its own ROM at bank 0, takes codes into its registers and then
// switches the cartridge in with up to six or four ROM words replaced. Replaced words are
// restored by unload, before another image loads.
// Code addresses are byte offsets into the cartridge image, whose words are in host order.
#pragma once

#include <cstdint>

struct game_genie_state {
    std::uint8_t enabled;
    std::uint8_t *rom;       // adapter ROM area, 32 KB mirrored over its 64 KB bank
    std::uint16_t regs[32];  // 0: mode; 2-19: six codes of three words
    std::uint16_t old[6];    // ROM words replaced
    std::uint16_t data[6];   // codes in effect
    std::uint32_t addr[6];
};

struct action_replay_state {
    std::uint8_t type;   // 0 none, 0x02, 0x12 or 0x22
    std::uint8_t status; // 0 off, 1 codes applied, 2 trainer
    std::uint8_t *rom;
    std::uint8_t *ram; // 64 KB, types 0x12 and 0x22
    std::uint16_t regs[21]; // 0-12 from the boot ROM, 13-16 replaced words, 17-20 their codes
    std::uint32_t addr[4];
};

extern game_genie_state game_genie;
extern action_replay_state action_replay;

inline constexpr const char *game_genie_rom_path = "./ggenie.bin";
inline constexpr const char *action_replay_rom_path = "./areplay.bin";

void game_genie_setup();
void game_genie_unload();
void game_genie_reset_registers(int hard);
void game_genie_apply(int on);
std::uint32_t game_genie_read_byte(std::uint32_t address);
std::uint32_t game_genie_read_word(std::uint32_t address);
void game_genie_write_byte(std::uint32_t address, std::uint32_t value);
void game_genie_write_word(std::uint32_t address, std::uint32_t value);

void action_replay_setup();
void action_replay_unload();
void action_replay_reset_registers(int hard);
int action_replay_get_mode(); // status, -1 without an adapter
int action_replay_set_mode(int mode);
void action_replay_register_write(std::uint32_t address, std::uint32_t value);
void action_replay_ram_write_byte(std::uint32_t address, std::uint32_t value);
void action_replay_pro_switch_write(std::uint32_t address, std::uint32_t value);
