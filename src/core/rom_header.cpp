// Cartridge header parsing, region detection and the header's name look-ups.
// The Mega Drive header is the 256 bytes at 0x100 in file byte order; the 8-bit consoles'
// header is the 16 bytes after "TMR SEGA" at 0x1FF0, 0x3FF0 or 0x7FF0. Bytes past the
// loaded length read as 0, so a short image gives short or empty fields.
#include "core/cart/sms_cart.h"
#include "core/core_settings.h"
#include "core/rom_loader.h"
#include "core/system.h"
#include "core/video/vdp.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>

// The parsers fill one global record from a loaded image, and the region code turns it into the
// console region, the PAL flag and the master clock. rom_parse_header has to run before
// rom_detect_region, which relies on the stored length, country, product code and checksums. The
// image must still be in file byte order when it is parsed. The name look-ups at the end work from
// the parsed record or a fixed table.
rom_header_info rom_info;
// Holds the last region found from an image, before any user setting. A call to rom_detect_region
// with a null image starts again from this value.
std::uint8_t rom_detected_region = 0x80;

namespace {

// Borrowed from the caller of rom_parse_header, not owned here. The length beside it also guards
// the direct image reads in rom_detect_region.
const std::uint8_t *header_image;
std::size_t header_length;

std::uint8_t hdr(std::size_t offset)
{
    return offset < header_length ? header_image[offset] : 0;
}

// Writes n + 1 bytes, so the destination needs room for the terminator. Padding spaces are kept.
void copy_field(char *out, std::size_t offset, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<char>(hdr(offset + i));
    out[n] = '\0';
}

// Runs of spaces shrink to one space.
void copy_name(char *out, std::size_t offset)
{
    std::size_t k = 0;
    for (std::size_t i = 0; i < 48; ++i) {
        std::uint8_t c = hdr(offset + i);
        // The test looks at the source byte before, not at the output, so a run of any length
        // leaves its first space. The result takes at most 49 bytes with the terminator.
        if (i > 0 && c == ' ' && hdr(offset + i - 1) == ' ')
            continue;
        out[k++] = static_cast<char>(c);
    }
    out[k] = '\0';
}

// The first byte becomes the lowest: 00 07 FF FF reads as 0xFFFF0700. The cast keeps the top
// byte's shift out of the sign bit of an int.
std::uint32_t file_order_long(std::size_t offset)
{
    return hdr(offset) | hdr(offset + 1) << 8 | hdr(offset + 2) << 16 |
           static_cast<std::uint32_t>(hdr(offset + 3)) << 24;
}

struct peripheral_letter {
    char letter;
    std::uint16_t bit;
};
// Bit n belongs to entry n of peripheral_names, for example 'K' with bit 2 and "Keyboard". Keep
// the two tables in step.
constexpr std::array<peripheral_letter, 14> peripheral_letters{{
    {'J', 0x0001}, {'6', 0x0002}, {'K', 0x0004}, {'P', 0x0008}, {'B', 0x0010},
    {'F', 0x0020}, {'L', 0x0040}, {'4', 0x0080}, {'0', 0x0100}, {'R', 0x0200},
    {'T', 0x0400}, {'V', 0x0800}, {'C', 0x1000}, {'M', 0x2000},
}};

void parse_md_header()
{
    copy_field(rom_info.console_type, 0x100, 16);
    copy_field(rom_info.maker_date, 0x110, 16);
    copy_name(rom_info.domestic_name, 0x120);
    copy_name(rom_info.international_name, 0x150);
    copy_field(rom_info.rom_type, 0x180, 2);
    copy_field(rom_info.product_code, 0x182, 12);
    rom_info.header_checksum = static_cast<std::uint16_t>(hdr(0x18E) << 8 | hdr(0x18F));
    // Adds big-endian words from 0x200 on, modulo 65536, leaving the header out. With an odd
    // length the last byte is the high half of a word whose low half is 0.
    std::uint16_t sum = 0;
    for (std::size_t i = 0x200; i < header_length; i += 2)
        sum = static_cast<std::uint16_t>(sum + (hdr(i) << 8 | hdr(i + 1)));
    rom_info.computed_checksum = sum;
    rom_info.rom_start = file_order_long(0x1A0);
    rom_info.rom_end = file_order_long(0x1A4);
    copy_field(rom_info.country, 0x1F0, 16);
    for (std::size_t i = 0x190; i < 0x19E; ++i)
        for (const peripheral_letter &p : peripheral_letters)
            if (hdr(i) == static_cast<std::uint8_t>(p.letter))
                rom_info.peripherals |= p.bit;
}

void parse_sms_header()
{
    // Tried from the lowest up, and the first match wins. None of them is 0, so h == 0 can mean
    // that no header was found; the record then stays cleared.
    constexpr std::size_t candidates[] = {0x1FF0, 0x3FF0, 0x7FF0};
    std::size_t h = 0;
    for (std::size_t c : candidates) {
        bool match = header_length > c;
        for (std::size_t i = 0; i < 8 && match; ++i)
            match = hdr(c + i) == static_cast<std::uint8_t>("TMR SEGA"[i]);
        if (match) {
            h = c;
            break;
        }
    }
    if (!h)
        return;
    // Low byte first, the reverse of the Mega Drive checksum.
    rom_info.header_checksum = static_cast<std::uint16_t>(hdr(h + 0x0A) | hdr(h + 0x0B) << 8);
    // The product number is stored as decimal digits in hex nibbles, lowest pair first. Bytes 26
    // 70 21 at offset 0x0C print as "027026-1", the last low nibble being the number after the
    // dash.
    std::snprintf(rom_info.product_code, sizeof rom_info.product_code, "%02d%02x%02x-%d",
                  hdr(h + 0x0E) >> 4, hdr(h + 0x0D), hdr(h + 0x0C), hdr(h + 0x0E) & 0x0F);
    unsigned region = hdr(h + 0x0F) >> 4;
    static constexpr const char *countries[] = {"SMS Japan", "SMS Export", "GG Japan",
                                                "GG Export", "GG International"};
    if (region >= 3 && region <= 7)
        std::snprintf(rom_info.country, sizeof rom_info.country, "%s", countries[region - 3]);
    else
        std::snprintf(rom_info.country, sizeof rom_info.country, "Unknown (%u)", region);
    rom_info.rom_start = 0;
    // Indexed by the low nibble of the last header byte: 0xC gives 0x7FFF, the end of a 32 KB
    // image. Nibbles 3 to 9 give 0.
    static constexpr std::uint32_t rom_ends[16] = {0x3FFFF, 0x7FFFF, 0xFFFFF, 0, 0, 0, 0, 0,
                                                   0, 0, 0x1FFF, 0x3FFF, 0x7FFF, 0xBFFF,
                                                   0xFFFF, 0x1FFFF};
    rom_info.rom_end = rom_ends[hdr(h + 0x0F) & 0x0F];
}

bool contains(const char *field, const char *text) { return std::strstr(field, text) != nullptr; }

std::uint8_t region_from_country()
{
    const char *c = rom_info.country;
    // Whole words go first because their letters would mislead the decoding below: "EUR" holds E
    // and U, bits 8 and 4, and would come out as USA.
    static constexpr struct {
        const char *text;
        std::uint8_t region;
    } words[] = {{"eur", 0xC0}, {"EUR", 0xC0}, {"Eur", 0xC0}, {"jap", 0x00},
                 {"JAP", 0x00}, {"usa", 0x80}, {"USA", 0x80}};
    for (const auto &w : words)
        if (std::strncmp(c, w.text, 3) == 0)
            return w.region;
    // Letters or a hexadecimal digit of region bits: 1 Japan, 2 Japan PAL, 4 USA, 8 Europe.
    // All four characters count: a NUL is not the field's end (its code sets no bit).
    unsigned bits = 0;
    for (int i = 0; i < 4; ++i) {
        unsigned char ch = static_cast<unsigned char>(c[i]);
        if (ch & 0x80)
            continue; // not a region character
        ch = static_cast<unsigned char>(std::toupper(ch));
        unsigned v = 0;
        // The letter tests come before the hexadecimal range, so 'E' means Europe alone (8) and
        // not the digit 14, which would also set the USA bit.
        if (ch == 'U')
            v = 4;
        else if (ch == 'J' || ch == 'K')
            v = 1;
        else if (ch == 'E')
            v = 8;
        else if (ch < 0x10)
            v = ch;
        else if (ch >= '0' && ch <= '9')
            v = ch - '0';
        else if (ch >= 'A' && ch <= 'F')
            v = ch - 'A' + 10;
        bits |= v;
        if (i == 3) {
            if (ch == 'U')
                return 0x80;
            if (ch == 'J' || ch == 'K')
                return bits & 4 ? 0x80 : 0x00;
        }
    }
    // With several regions the order is USA, Japan, Europe, Japan PAL: "JUE" gives 13 and so USA,
    // while "JE" gives 9 and so Japan. A field without region bits counts as USA.
    if (bits & 4)
        return 0x80;
    if (bits & 1)
        return 0x00;
    if (bits & 8)
        return 0xC0;
    if (bits & 2)
        return 0x40;
    return 0x80;
}

std::uint8_t detect_md_region()
{
    std::uint8_t region = region_from_country();
    const char *code = rom_info.product_code;
    // These titles override the country field. The first also needs its stored checksum, so
    // another image with the same code keeps the region of its country field.
    if ((contains(code, "T-45033") && rom_info.header_checksum == 0x0F81) ||
        contains(code, "T-69046-50") || contains(code, "T-120106-00") ||
        contains(code, "T-97126 -50") || contains(code, "T-70096 -00"))
        region = 0xC0;
    // Uses the sum computed from the data, not the stored one, and comes last, so it wins over the
    // choices above.
    if (rom_info.computed_checksum == 0x532E && contains(code, "1011-00"))
        region = 0x00;
    return region;
}

} // namespace

void rom_parse_header(const std::uint8_t *image, std::size_t length)
{
    // The peripheral bits are only ever added, and an 8-bit image without a header writes nothing,
    // so old values would survive without this. system_type must already be set, as it selects the
    // parser.
    rom_info = {};
    header_image = image;
    header_length = image ? length : 0;
    if (system_is_md_hardware(system_type))
        parse_md_header();
    else
        parse_sms_header();
}

void rom_detect_region(const std::uint8_t *image)
{
    if (image) {
        std::uint8_t region;
        // For this system one byte at 0x20B decides, and an image too short to hold it counts as
        // USA.
        if (system_type == system_mcd)
            region = header_length > 0x20B && image[0x20B] == 0x64   ? 0xC0
                     : header_length > 0x20B && image[0x20B] == 0xA1 ? 0x00
                                                                      : 0x80;
        else if (!system_is_md_hardware(system_type))
            region = sms_cart_find_region();
        else
            region = detect_md_region();
        rom_detected_region = region;
    }
    console_region = rom_detected_region;

    // A forced region changes console_region but not rom_detected_region, so going back to
    // automatic detection recovers the image's own region.
    switch (core_settings.region_detect) {
    case region_detect_usa: console_region = 0x80; vdp_pal = 0; break;
    case region_detect_europe: console_region = 0xC0; vdp_pal = 1; break;
    case region_detect_japan_ntsc: console_region = 0x00; vdp_pal = 0; break;
    case region_detect_japan_pal: console_region = 0x40; vdp_pal = 1; break;
    // Bit 6 marks the PAL regions: 0xC0 and 0x40 give 1, 0x80 and 0x00 give 0.
    default: vdp_pal = (console_region >> 6) & 1; break;
    }
    // The clock follows the region's PAL flag and is set before vdp_mode can change that flag. A
    // European console with vdp_mode 1 thus gets NTSC video with the PAL clock, unless
    // master_clock overrides it.
    master_clock_rate = vdp_pal ? master_clock_rate_pal : master_clock_rate_ntsc;
    if (core_settings.vdp_mode == 1)
        vdp_pal = 0;
    else if (core_settings.vdp_mode == 2)
        vdp_pal = 1;
    if (core_settings.master_clock == 1)
        master_clock_rate = master_clock_rate_ntsc;
    else if (core_settings.master_clock == 2)
        master_clock_rate = master_clock_rate_pal;
}

namespace {

struct company_row {
    const char *code;
    const char *name;
};

// The row order matters, since the first code that begins with the searched text wins: "10" has to
// stand before "100", and "11" before "112".
constexpr std::array<company_row, 63> company_table{{
    {"ACLD", "Ballistic"}, {"RSI", "Razorsoft"}, {"SEGA", "SEGA"}, {"TREC", "Treco"},
    {"VRGN", "Virgin Games"}, {"WSTN", "Westone"}, {"10", "Takara"}, {"11", "Taito"},
    {"12", "Capcom"}, {"13", "Data East"}, {"14", "Namco"}, {"15", "Sunsoft"},
    {"16", "Bandai"}, {"17", "Dempa"}, {"18", "Technosoft"}, {"19", "Technosoft"},
    {"20", "Asmik"}, {"22", "Micronet"}, {"23", "Vic Tokai"}, {"24", "American Sammy"},
    {"29", "Kyugo"}, {"32", "Wolfteam"}, {"33", "Kaneko"}, {"35", "Toaplan"},
    {"36", "Tecmo"}, {"40", "Toaplan"}, {"42", "UFL Company"}, {"43", "Human"},
    {"45", "Game Arts"}, {"47", "Sage's Creation"}, {"48", "Tengen"}, {"49", "Telenet"},
    {"50", "Electronic Arts"}, {"56", "Razorsoft"}, {"58", "Mentrix"},
    {"60", "Victor Musical Ind."}, {"69", "Arena"}, {"70", "Virgin"}, {"73", "Soft Vision"},
    {"74", "Palsoft"}, {"76", "Koei"}, {"79", "U.S. Gold"}, {"81", "Acclaim"},
    {"83", "Gametek"}, {"86", "Absolute"}, {"87", "Mindscape"}, {"93", "Sony"},
    {"95", "Konami"}, {"97", "Tradewest"}, {"100", "T-HQ Software"}, {"101", "Tecmagik"},
    {"112", "Designer Software"}, {"113", "Psygnosis"}, {"119", "Accolade"},
    {"120", "Code Masters"}, {"125", "Interplay"}, {"130", "Activision"},
    {"132", "Shiny & Playmates"}, {"144", "Atlus"}, {"151", "Infogrames"},
    {"161", "Fox Interactive"}, {"177", "Ubisoft"}, {"239", "Disney Interactive"},
}};

constexpr std::array<const char *, 15> peripheral_names{
    "3B Joypad",     "6B Joypad", "Keyboard", "Printer", "Control Ball",
    "Floppy Drive",  "Activator", "Team Player", "MS Joypad", "RS232C Serial",
    "Tablet",        "Paddle",    "CD-ROM",   "Mega Mouse", "Menacer",
};

} // namespace

const char *rom_company_name()
{
    char text[6];
    // Skips the three characters of "(C)" and takes five. "(C)T-50 1991" gives "T-50 ", which the
    // dash and space cuts reduce to "50", Electronic Arts.
    std::memcpy(text, rom_info.maker_date + 3, 5);
    text[5] = '\0';
    std::string_view t(text);
    if (std::size_t dash = t.find('-'); dash != std::string_view::npos)
        t = t.substr(dash + 1);
    if (std::size_t space = t.find(' '); space != std::string_view::npos)
        t = t.substr(0, space);
    // An empty text is a prefix of every code and would otherwise return the first row.
    if (t.empty())
        return "Unknown";
    for (const company_row &row : company_table)
        if (std::string_view(row.code).starts_with(t))
            return row.name;
    return "Unknown";
}

// Takes a bit number, not a mask. Index 14 has a name but no letter in the header table.
const char *rom_peripheral_name(int index)
{
    if (index < 0 || index >= static_cast<int>(peripheral_names.size()))
        return "Unknown";
    return peripheral_names[static_cast<std::size_t>(index)];
}
