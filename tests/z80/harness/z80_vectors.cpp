// Per-instruction vector runner on the flat machine.
#include "z80_vectors.h"
#include "z80_harness.h"

#include "testdata.h"

#include <algorithm>
#include <dirent.h>
#include <sstream>

namespace {

// Replays JSON instruction vectors on the flat machine and sorts the mismatches. For each case
// run_case loads registers, RAM and port reads, executes one instruction and lists what differs;
// the file runner then counts the case as passed, excused by a deviation row, or failed. The field
// table serves both loading and comparing, so a register added there is covered in both
// directions. RAM and two static work lists carry over from case to case and are cleaned up
// address by address, so cases must run one at a time.
struct field_ref {
    const char *name;
    long long (*get)();
    void (*set)(long long);
};

// The register is pasted in by the macro because a lambda must capture nothing to convert to a
// plain function pointer. The getter does not mask, so bits above 15 left in a pair show up as a
// difference.
#define Z80_PAIR_FIELD(name, reg)                                                              \
    {name, [] { return static_cast<long long>(z80_cpu.reg); },                                 \
     [](long long v) { z80_cpu.reg = static_cast<std::uint32_t>(v) & 0xFFFF; }}
// Keeps the other half of the pair, so the two halves can be loaded in either order: with af at
// 0x1234, setting a to 0xAB gives 0xAB34.
#define Z80_HI_FIELD(name, reg)                                                                \
    {name, [] { return static_cast<long long>(z80_cpu.reg >> 8 & 0xFF); },                     \
     [](long long v) { z80_cpu.reg = (z80_cpu.reg & 0xFF) | (v & 0xFF) << 8; }}
#define Z80_LO_FIELD(name, reg)                                                                \
    {name, [] { return static_cast<long long>(z80_cpu.reg & 0xFF); },                          \
     [](long long v) { z80_cpu.reg = (z80_cpu.reg & 0xFF00) | (v & 0xFF); }}
#define Z80_BYTE_FIELD(name, reg)                                                              \
    {name, [] { return static_cast<long long>(z80_cpu.reg); },                                 \
     [](long long v) { z80_cpu.reg = static_cast<std::uint8_t>(v); }}

const field_ref fields[] = {
    Z80_PAIR_FIELD("pc", pc),     Z80_PAIR_FIELD("sp", sp),     Z80_HI_FIELD("a", af),
    Z80_LO_FIELD("f", af),        Z80_HI_FIELD("b", bc),        Z80_LO_FIELD("c", bc),
    Z80_HI_FIELD("d", de),        Z80_LO_FIELD("e", de),        Z80_HI_FIELD("h", hl),
    Z80_LO_FIELD("l", hl),        Z80_PAIR_FIELD("ix", ix),     Z80_PAIR_FIELD("iy", iy),
    Z80_PAIR_FIELD("wz", wz),     Z80_PAIR_FIELD("af_", af_alt), Z80_PAIR_FIELD("bc_", bc_alt),
    Z80_PAIR_FIELD("de_", de_alt), Z80_PAIR_FIELD("hl_", hl_alt), Z80_BYTE_FIELD("i", i),
    Z80_BYTE_FIELD("iff1", iff1), Z80_BYTE_FIELD("iff2", iff2), Z80_BYTE_FIELD("im", interrupt_mode),
    Z80_BYTE_FIELD("ei", ei_delay),
    // R: all eight bits count in the core, bit 7 is shown from r7 as LD A,R reads it.
    {"r", [] { return static_cast<long long>((z80_cpu.r & 0x7F) | z80_cpu.r7); },
     [](long long v) {
         // Loading 0x85 sets r to 0x85 and r7 to 0x80, which reads back as 0x05 | 0x80 = 0x85. A
         // carry out of the low seven bits of r is masked off by the getter.
         z80_cpu.r = static_cast<std::uint8_t>(v);
         z80_cpu.r7 = static_cast<std::uint8_t>(v & 0x80);
     }},
};

// True when every difference of the case is in one of the named fields.
bool only_fields(const z80_vector_case_info &c, std::initializer_list<const char *> names)
{
    for (const auto &d : c.differences)
        if (std::none_of(names.begin(), names.end(), [&](const char *n) { return d.field == n; }))
            return false;
    // A case without differences yields false. Named fields need not all differ; they are merely
    // allowed to.
    return !c.differences.empty();
}

// The difference in one field (a zero difference when the field matched).
z80_vector_difference difference(const z80_vector_case_info &c, const char *field)
{
    // Returns the first match. Names such as "port" and "ram" can occur several times in a case,
    // while a register or "time" occurs at most once.
    for (const auto &d : c.differences)
        if (d.field == field)
            return d;
    return {field, 0, 0};
}

bool opcode_in(const z80_vector_case_info &c, std::initializer_list<const char *> names)
{
    return std::any_of(names.begin(), names.end(), [&](const char *n) { return c.opcode == n; });
}

bool flags_differ_only_in(const z80_vector_case_info &c, long long mask)
{
    // XOR leaves the bits that differ, and none may lie outside the mask: 0x29 against 0x00 fails
    // a mask of 0x28 because of bit 0. A matching F passes.
    auto f = difference(c, "f");
    return ((f.expected ^ f.actual) & ~mask) == 0;
}

bool time_off_by(const z80_vector_case_info &c, long long extra)
{
    // A positive extra means the core was slower than the vector. An extra of 0 also accepts a
    // case whose time matched.
    auto t = difference(c, "time");
    return t.actual - t.expected == extra;
}

// A block instruction that moves pc back onto itself.
bool repeats(const z80_vector_case_info &c)
{
    // Both values come from the vector, so the test data decides whether an iteration repeats, not
    // the core's result.
    return c.final_pc == c.initial_pc;
}

bool is_index_half_form(const std::string &opcode)
{
    // Second opcode bytes that name half of an index register. Codes such as 66 and 6e are left
    // out because under a prefix they address memory through IX+d or IY+d.
    static const char *const bytes[] = {
        "24", "25", "26", "2c", "2d", "2e", "44", "45", "4c", "4d", "54", "55", "5c", "5d",
        "60", "61", "62", "63", "64", "65", "67", "68", "69", "6a", "6b", "6c", "6d", "6f",
        "7c", "7d", "84", "85", "8c", "8d", "94", "95", "9c", "9d", "a4", "a5", "ac", "ad",
        "b4", "b5", "bc", "bd"};
    // Accepts names shaped like "dd 7c", with the byte at offset 3; the length check rejects
    // longer ones such as "dd cb __ 06".
    if (opcode.size() != 5 || (opcode.compare(0, 3, "dd ") != 0 && opcode.compare(0, 3, "fd ") != 0))
        return false;
    return std::any_of(std::begin(bytes), std::end(bytes),
                       [&](const char *b) { return opcode.compare(3, 2, b) == 0; });
}

// A case is excused only when one row accepts all of its differences.
const std::vector<z80_vector_deviation> deviations = {
    {"SCF, CCF (37 3F, DD/FD 37 3F)",
     "no Q latch: bits 5 and 3 are (F OR A); silicon uses ((Q XOR F) OR A)",
     [](const z80_vector_case_info &c) {
         if (!opcode_in(c, {"37", "3f", "dd 37", "dd 3f", "fd 37", "fd 3f"}) ||
             !only_fields(c, {"f"}) || !flags_differ_only_in(c, 0x28))
             return false;
         // The expected bits must also follow the silicon formula. With Q and F both 0x28 and A 0,
         // it gives 0x00 where F OR A gives 0x28.
         return (difference(c, "f").expected & 0x28) ==
                (((c.initial_q ^ c.initial_f) | c.initial_a) & 0x28);
     }},
    {"HALT (76, DD 76, FD 76)",
     "pc stays on the HALT opcode, which re-executes; silicon moves pc on and repeats inside",
     [](const z80_vector_case_info &c) {
         auto pc = difference(c, "pc");
         // The mask covers the wrap: a HALT at 0xFFFF expects pc 0x0000.
         return opcode_in(c, {"76", "dd 76", "fd 76"}) && only_fields(c, {"pc"}) &&
                pc.expected == ((pc.actual + 1) & 0xFFFF);
     }},
    {"IXH/IXL/IYH/IYL forms (DD/FD 24-2E, 44-7D, 84-BD)",
     "one T-state more than the prefix plus the unprefixed time",
     [](const z80_vector_case_info &c) {
         return is_index_half_form(c.opcode) && only_fields(c, {"time"}) && time_off_by(c, 1);
     }},
    {"IN r,(C), OUT (C),r, IN (C), OUT (C),0 other than A (ED 40-71)",
     "wz is left alone; silicon sets wz = BC + 1",
     [](const z80_vector_case_info &c) {
         // Offsets 3 and 4 hold the two opcode digits, so "ed 41" qualifies and "ed 42" does not.
         // The A forms are excluded, which makes a wz mismatch there count as a failure.
         bool io = c.opcode.size() == 5 && c.opcode.compare(0, 3, "ed ") == 0 &&
                   c.opcode[3] >= '4' && c.opcode[3] <= '7' &&
                   (c.opcode[4] == '0' || c.opcode[4] == '1' || c.opcode[4] == '8' ||
                    c.opcode[4] == '9') && !opcode_in(c, {"ed 78", "ed 79"});
         return io && only_fields(c, {"wz"}) &&
                difference(c, "wz").expected == ((c.initial_bc + 1) & 0xFFFF);
     }},
    {"INI, IND (ED A2, AA)", "20 T-states; silicon takes 16",
     [](const z80_vector_case_info &c) {
         return opcode_in(c, {"ed a2", "ed aa"}) && only_fields(c, {"time"}) && time_off_by(c, 4);
     }},
    {"LDIR, LDDR, CPIR, CPDR repeating (ED B0 B8 B1 B9)",
     "bits 5 and 3 of a repeating iteration come from the data; silicon takes them from pc",
     [](const z80_vector_case_info &c) {
         // The last iteration, where pc moves on, gets no excuse from this row.
         return opcode_in(c, {"ed b0", "ed b8", "ed b1", "ed b9"}) && repeats(c) &&
                only_fields(c, {"f"}) && flags_differ_only_in(c, 0x28);
     }},
    {"INIR, INDR, OTIR, OTDR (ED B2 BA B3 BB)",
     "a repeating iteration keeps the flags and wz of the single form (silicon changes H, P/V, "
     "bits 5 and 3 and sets wz = pc + 1); INIR/INDR take 4 T-states more",
     [](const z80_vector_case_info &c) {
         bool input = opcode_in(c, {"ed b2", "ed ba"});
         if (!input && !opcode_in(c, {"ed b3", "ed bb"}))
             return false;
         // Once the loop ends, time is the one thing that may differ; flags and wz are excused
         // just while the instruction repeats.
         if (!repeats(c) && !only_fields(c, {"time"}))
             return false;
         // 0x3C is bits 5 and 3 (0x28), H (0x10) and P/V (0x04); sign, zero, N and carry must
         // still match.
         if (!only_fields(c, {"f", "wz", "time"}) || !flags_differ_only_in(c, 0x3C))
             return false;
         // Input forms must be exactly 4 T-states over. Output forms need matching time, which
         // difference() reports as 0 - 0.
         return time_off_by(c, input ? 4 : 0);
     }},
};

std::string hex(long long v)
{
    std::ostringstream s;
    // Negative values print in two's complement, so the -1 of an unexpected port read appears as
    // 0xffffffffffffffff.
    s << "0x" << std::hex << v;
    return s.str();
}

} // namespace

const std::vector<z80_vector_deviation> &z80_vector_deviations()
{
    // The order of the rows is also the index order of z80_vector_file_result::excused.
    return deviations;
}

std::vector<std::string> z80_vector_files(const std::string &directory)
{
    std::vector<std::string> names;
    DIR *dir = opendir(directory.c_str());
    // A directory that cannot be opened gives the same empty list as one without vector files.
    if (!dir)
        return names;
    const std::string suffix = ".json.gz";
    while (dirent *e = readdir(dir)) {
        std::string n = e->d_name;
        if (n.size() > suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
            names.push_back(n.substr(0, n.size() - suffix.size()));
    }
    closedir(dir);
    // readdir promises no order, so sorting keeps the list stable between runs.
    std::sort(names.begin(), names.end());
    return names;
}

// Rewrites everything in info except opcode, which the caller sets once for the whole file.
static void run_case(const json_t *test, z80_vector_case_info &info)
{
    const json_t *initial = json_object_get(test, "initial");
    const json_t *final_state = json_object_get(test, "final");
    info.differences.clear();
    info.initial_f = json_int(initial, "f");
    info.initial_q = json_int(initial, "q");
    info.initial_a = json_int(initial, "a");
    info.initial_bc = json_int(initial, "b") << 8 | json_int(initial, "c");
    info.initial_pc = json_int(initial, "pc");
    info.final_pc = json_int(final_state, "pc");

    // Only the bytes the case lists are set, and cleared again afterwards, so RAM stays zero
    // elsewhere without clearing 64 KB per case.
    static std::vector<std::uint16_t> touched;
    // Must run before the new RAM bytes are loaded, or an address shared with the previous case
    // would lose its new value.
    for (std::uint16_t a : touched)
        z80_machine.ram[a] = 0;
    touched.clear();
    static bool written[0x10000]; // all false between cases

    // The field table does not cover these, so a HALT in one case would otherwise leak into the
    // next.
    z80_cpu.halted = 0;
    z80_cpu.irq_line = 0;
    z80_cpu.nmi_line = 0;
    // Starting from 0 makes the final count the instruction's own duration and lets a target of 1
    // stop after it.
    z80_cpu.cycles = 0;
    for (const auto &f : fields)
        f.set(json_int(initial, f.name));
    std::size_t index;
    const json_t *entry;
    json_array_foreach(json_object_get(initial, "ram"), index, entry)
    {
        auto a = static_cast<std::uint16_t>(json_integer_value(json_array_get(entry, 0)));
        z80_machine.ram[a] = static_cast<std::uint8_t>(json_integer_value(json_array_get(entry, 1)));
        touched.push_back(a);
    }

    std::vector<std::pair<std::uint16_t, std::uint8_t>> expected_writes;
    z80_machine.port_reads.clear();
    z80_machine.port_reads_used = 0;
    json_array_foreach(json_object_get(test, "ports"), index, entry)
    {
        auto port = static_cast<std::uint16_t>(json_integer_value(json_array_get(entry, 0)));
        auto value = static_cast<std::uint8_t>(json_integer_value(json_array_get(entry, 1)));
        const char *dir = json_string_value(json_array_get(entry, 2));
        // Entries marked 'r' feed the read hook in order; the rest are the writes the instruction
        // is expected to make.
        if (dir && dir[0] == 'r')
            z80_machine.port_reads.push_back({port, value});
        else
            expected_writes.push_back({port, value});
    }

    z80_machine.events.clear();
    z80_machine.log_events = true;
    z80_run(1); // exactly one instruction
    z80_machine.log_events = false;

    for (const auto &f : fields) {
        long long want = json_int(final_state, f.name), got = f.get();
        if (want != got)
            info.differences.push_back({f.name, want, got});
    }
    // The vector lists one entry per T-state, so the array length is the duration.
    long long tstates = static_cast<long long>(json_array_size(json_object_get(test, "cycles")));
    // Compared in master clocks, 15 to a T-state: 4 T-states must take exactly 60. The recorded
    // value is rounded down to whole T-states.
    if (z80_cpu.cycles != tstates * 15)
        info.differences.push_back({"time", tstates, static_cast<long long>(z80_cpu.cycles) / 15});

    std::size_t read_index = 0;
    std::vector<std::pair<std::uint16_t, std::uint8_t>> writes;
    for (const auto &e : z80_machine.events) {
        if (e.kind == 'w') {
            written[e.address] = true;
            // Lets the next case zero this byte too, whether or not the vector lists it.
            touched.push_back(e.address);
        } else if (e.kind == 'o') {
            writes.push_back({e.address, e.value});
        } else if (e.kind == 'i') {
            // The hook serves values by position and ignores the port number, so the address is
            // checked here. An expected value of -1 marks a read beyond the queue.
            if (read_index >= z80_machine.port_reads.size() ||
                z80_machine.port_reads[read_index].first != e.address)
                info.differences.push_back(
                    {"port", read_index < z80_machine.port_reads.size()
                                 ? z80_machine.port_reads[read_index].first : -1,
                     e.address});
            read_index++;
        }
    }
    // Catches reads that never happened as well as extra ones; this entry holds counts, not
    // addresses.
    if (read_index != z80_machine.port_reads.size())
        info.differences.push_back({"port", static_cast<long long>(z80_machine.port_reads.size()),
                                    static_cast<long long>(read_index)});
    // Order, port and value all have to agree. The entry holds just the two counts, so equal
    // numbers mean the contents differ.
    if (writes != expected_writes)
        info.differences.push_back({"port", static_cast<long long>(expected_writes.size()),
                                    static_cast<long long>(writes.size())});

    json_array_foreach(json_object_get(final_state, "ram"), index, entry)
    {
        auto a = static_cast<std::uint16_t>(json_integer_value(json_array_get(entry, 0)));
        long long want = json_integer_value(json_array_get(entry, 1));
        // Ticks the address off, so the flags still set after this loop belong to writes the
        // vector does not list.
        written[a] = false;
        if (z80_machine.ram[a] != want)
            info.differences.push_back({"ram", want, z80_machine.ram[a]});
    }
    for (const auto &e : z80_machine.events)
        if (e.kind == 'w' && written[e.address]) {
            // One entry is enough to fail the case; the stray address goes in the actual value.
            info.differences.push_back({"stray write", -1, e.address});
            break;
        }
    // Restores the all-false state through the log, without sweeping 64 KB for each case.
    for (const auto &e : z80_machine.events)
        if (e.kind == 'w')
            written[e.address] = false;
}

z80_vector_file_result z80_vector_run_file(const std::string &path)
{
    z80_vector_file_result result;
    result.excused.assign(deviations.size(), 0);
    std::string name = path.substr(path.find_last_of('/') + 1);
    // "ed b0.json.gz" becomes "ed b0". A path without a slash works too, since npos + 1 wraps to
    // 0.
    result.opcode = name.substr(0, name.find(".json"));
    json_ptr root = testdata_load_json(path, &result.error);
    if (!root || !json_is_array(root.get())) {
        // Keeps a message the loader already gave and adds one for a file that parsed but holds
        // something other than an array.
        if (result.error.empty())
            result.error = "not a JSON array: " + path;
        return result;
    }
    result.loaded = true;
    // Once per file is enough, because run_case clears the bytes the previous case touched.
    z80_machine_install();
    z80_vector_case_info info;
    info.opcode = result.opcode;
    std::size_t index;
    const json_t *test;
    json_array_foreach(root.get(), index, test)
    {
        run_case(test, info);
        if (info.differences.empty()) {
            result.passed++;
            continue;
        }
        // The first accepting row in table order gets the count, so a case is never counted under
        // two rows.
        auto row = std::find_if(deviations.begin(), deviations.end(),
                                [&](const z80_vector_deviation &d) { return d.excuses(info); });
        if (row != deviations.end()) {
            result.excused[row - deviations.begin()]++;
            continue;
        }
        // The old value is 0 for the first failure alone; later ones are counted without a
        // description.
        if (result.failed++ == 0) {
            std::ostringstream s;
            s << json_string_value(json_object_get(test, "name")) << ":";
            for (const auto &d : info.differences)
                s << " " << d.field << " expected " << hex(d.expected) << " got " << hex(d.actual);
            result.first_failure = s.str();
        }
    }
    return result;
}
