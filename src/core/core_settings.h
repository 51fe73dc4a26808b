// The core's option record, filled by the frontend from its configuration before set-up and
// read by the console, the VDP and the sound chips. The member initialisers are the defaults.
#pragma once

#include <array>
#include <cstdint>

struct core_settings_record {
    std::uint8_t hq_fm = 1;        // FM enters the step buffer band-limited
    std::uint8_t filter = 0;       // filter_* bits: the low-pass, else the equalizer; 0 none
    std::uint8_t hq_psg = 1;       // PSG steps band-limited
    std::uint8_t fm_chip_type = 0; // below 2: 9-bit DAC and busy flag; 0: ports 1-3 read 0
    std::uint8_t ym2413_mode = 2;  // bit 0 renders the YM2413; 2 = decide from the cartridge
    std::int16_t psg_preamp = 150; // percent
    std::int16_t fm_preamp = 100;  // percent
    std::int32_t lp_range = 0x7FFF; // one-pole low-pass factor, a 0.16 fraction (0x10000 = 1)
    std::int16_t low_freq = 200;   // equalizer band edges, Hz
    std::int16_t high_freq = 8000;
    std::int16_t lg = 100; // equalizer gains, percent
    std::int16_t mg = 100;
    std::int16_t hg = 100;
    std::uint8_t mono = 0;
    std::uint8_t forced_system = 0; // 0 = detect from the image
    std::uint8_t region_detect = 0; // region_detect_* code; the configuration sets only USA
    std::uint8_t vdp_mode = 0;      // 0 by region, 1 NTSC, 2 PAL timing
    std::uint8_t master_clock = 0;  // 0 by region, 1 NTSC, 2 PAL clock
    std::uint8_t force_dtack = 0;   // no lock-ups on unanswered bus areas
    std::uint8_t addr_error = 1;    // main 68000 raises address errors
    std::uint8_t boot_rom_mode = 0; // boot_rom_mode_* bits
    std::uint8_t adapter_type = 0;  // 1 Game Genie, 2 Action Replay, 3 lock-on cartridge
    std::uint8_t no_sprite_limit = 1;
    std::uint8_t border_mode = 0; // border_mode_* bits
    std::uint8_t gg_full_view = 0;
    std::uint8_t lcd = 0; // blend each line with the previous frame
    std::uint8_t interlace_render = 1;
    std::array<std::uint8_t, 8> pad_kind{1, 1, 1, 1, 1, 1, 1, 1};

    bool operator==(const core_settings_record &) const = default;
};

extern core_settings_record core_settings;

// Bits of core_settings.boot_rom_mode.
enum : std::uint8_t {
    boot_rom_mode_start = 0x01,          // start through the boot ROM or BIOS loaded
    boot_rom_mode_keep_cartridge = 0x02, // the 8-bit cartridge stays in its slot beside a BIOS
};

// Bits of core_settings.border_mode.
enum : std::uint8_t {
    border_mode_vertical = 0x01, // the border lines above and below the picture are shown
    border_mode_sides = 0x02,    // a 14-pixel border left and right of it
};

// Bits of core_settings.filter: the output stage takes the low-pass when bit 0 is set, else the
// equalizer when bit 1 is; the other bits select nothing.
enum : std::uint8_t {
    filter_low_pass = 0x01,  // one-pole low-pass with lp_range
    filter_equalizer = 0x02, // three-band equalizer with low_freq, high_freq, lg, mg and hg
};

// Values of core_settings.region_detect. The core reads all five; the configuration's
// "region_detect": true stores region_detect_usa, and no key stores the others.
enum : std::uint8_t {
    region_detect_header = 0, // the region the image's header gives
    region_detect_usa = 1,    // NTSC
    region_detect_europe = 2, // PAL
    region_detect_japan_ntsc = 3,
    region_detect_japan_pal = 4,
};
