// Runner of the per-instruction 68000 vectors against main_cpu (address errors enabled, as on
// the chip the vectors come from). The instruction word sits at initial.pc - 4 (the vectors'
// pc is the prefetch address), so the final pc is compared against final.pc - 4.
#include "vector_runner.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/mman.h>

#include "core/cpu68000/m68000.h"
#include "testdata.h"

namespace {

constexpr std::size_t memory_size = 1u << 24;
// An anonymous mapping: the 16 MB start as untouched zero pages and only the few a case uses
// are ever faulted in.
std::uint8_t *memory;

struct cpu_state {
    std::uint32_t d[8], a[7], usp, ssp, sr, pc;
};

void read_state(const json_t *j, cpu_state &s)
{
    char key[4] = "d0";
    for (int i = 0; i < 8; i++) {
        key[0] = 'd';
        key[1] = char('0' + i);
        s.d[i] = std::uint32_t(json_int(j, key));
    }
    for (int i = 0; i < 7; i++) {
        key[0] = 'a';
        key[1] = char('0' + i);
        s.a[i] = std::uint32_t(json_int(j, key));
    }
    s.usp = std::uint32_t(json_int(j, "usp"));
    s.ssp = std::uint32_t(json_int(j, "ssp"));
    s.sr = std::uint32_t(json_int(j, "sr"));
    s.pc = std::uint32_t(json_int(j, "pc"));
}

cpu_state current_state()
{
    cpu_state s{};
    for (unsigned i = 0; i < 8; i++)
        s.d[i] = m68000_get_register(i);
    for (unsigned i = 0; i < 7; i++)
        s.a[i] = m68000_get_register(8 + i);
    s.usp = m68000_get_register(19);
    s.ssp = m68000_get_register(20);
    s.sr = m68000_get_register(17);
    s.pc = m68000_get_register(16);
    return s;
}

std::uint8_t &memory_byte(std::uint32_t address) { return memory[(address & 0xFFFFFF) ^ 1]; }

// Banks with address bit 16 set answer through handlers over the same store, so the cases run
// through both the direct and the handler paths of every accessor.
std::uint32_t handler_read_byte(std::uint32_t a) { return memory_byte(a); }
std::uint32_t handler_read_word(std::uint32_t a) { return memory_byte(a) << 8 | memory_byte(a + 1); }
void handler_write_byte(std::uint32_t a, std::uint32_t v) { memory_byte(a) = std::uint8_t(v); }
void handler_write_word(std::uint32_t a, std::uint32_t v)
{
    memory_byte(a) = std::uint8_t(v >> 8);
    memory_byte(a + 1) = std::uint8_t(v);
}

bool setup_map(std::string &error)
{
    if (!memory) {
        void *p = mmap(nullptr, memory_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) {
            error = std::string("cannot map the 16 MB store: ") + std::strerror(errno);
            return false;
        }
        // Small pages: a case touches a few bytes, and a huge page would be zeroed in full.
        madvise(p, memory_size, MADV_NOHUGEPAGE);
        memory = static_cast<std::uint8_t *>(p);
    }
    for (unsigned b = 0; b < 256; b++) {
        main_cpu.memory_map[b] = m68000_memory_bank{memory + b * 65536u, nullptr, nullptr, nullptr, nullptr};
        if (b & 1)
            main_cpu.memory_map[b] = m68000_memory_bank{memory + b * 65536u, handler_read_byte,
                                                        handler_read_word, handler_write_byte,
                                                        handler_write_word};
    }
    main_cpu.address_error_enabled = 1;
    return true;
}

// A vector lists only the bytes it sets; every other byte must read 0. The CPU also writes
// bytes no list names (a stack frame where this core and the chip differ, a stray store)
// and does so through direct banks no hook sees, so the whole store goes back to zero pages
// before every case. Only the pages earlier cases touched were ever backed: this costs a
// few page faults, not a 16 MB clear.
void clear_memory()
{
    if (madvise(memory, memory_size, MADV_DONTNEED) != 0)
        std::memset(memory, 0, memory_size);
}

void load_case(const json_t *initial, const cpu_state &s)
{
    auto &c = main_cpu;
    c.cycles = 0;
    c.cycle_ratio = 0x100000;
    c.stopped = 0;
    c.interrupt_level = 0;
    c.exception_processing = 0;
    c.fault_pending = 0;
    c.delayed_interrupt_busy = 0;
    for (unsigned i = 0; i < 8; i++)
        m68000_set_register(i, s.d[i]);
    for (unsigned i = 0; i < 7; i++)
        m68000_set_register(8 + i, s.a[i]);
    m68000_set_register(17, s.sr);
    m68000_set_register(19, s.usp);
    m68000_set_register(20, s.ssp);
    m68000_set_register(16, s.pc - 4);
    const json_t *ram = json_object_get(initial, "ram");
    std::size_t i;
    const json_t *entry;
    json_array_foreach(ram, i, entry)
    {
        memory_byte(std::uint32_t(json_integer_value(json_array_get(entry, 0)))) =
            std::uint8_t(json_integer_value(json_array_get(entry, 1)));
    }
}

// What a case did, as the deviation predicates see it.
struct case_view {
    std::string name;                    // "003 MOVE.w (A7)+, -(A3) 371f"
    std::uint32_t opcode;
    cpu_state initial, expected, actual;
    bool registers_equal, pc_equal, sr_equal, ram_equal;
    std::uint32_t sr_differences;        // expected.sr ^ actual.sr
    bool address_error;                  // the expected run took vector 3
    bool our_address_error;
    bool halted;                        // this core ended the case halted (double fault)
    bool program_space_fault;           // the expected frame's function code is 2 or 6
};

// Expected PC is the address-error handler: the long at 0x0C of the initial memory.
bool took_vector(const json_t *initial, std::uint32_t expected_pc, unsigned vector)
{
    std::uint32_t v = 0;
    int found = 0;
    std::size_t i;
    const json_t *entry;
    json_array_foreach(json_object_get(initial, "ram"), i, entry)
    {
        std::uint32_t a = std::uint32_t(json_integer_value(json_array_get(entry, 0)));
        if (a >= vector * 4 && a < vector * 4 + 4) {
            v |= std::uint32_t(json_integer_value(json_array_get(entry, 1))) << (8 * (3 - (a - vector * 4)));
            found++;
        }
    }
    return found == 4 && v == expected_pc;
}

// A byte of a final RAM list (the fault status word lies at the final stack pointer).
std::uint32_t expected_byte(const json_t *state, std::uint32_t address)
{
    std::size_t i;
    const json_t *entry;
    json_array_foreach(json_object_get(state, "ram"), i, entry)
    {
        if (std::uint32_t(json_integer_value(json_array_get(entry, 0))) == (address & 0xFFFFFF))
            return std::uint32_t(json_integer_value(json_array_get(entry, 1)));
    }
    return 0;
}

bool name_has(const case_view &v, const char *text) { return v.name.find(text) != std::string::npos; }

bool only_sr_differs(const case_view &v, std::uint32_t allowed)
{
    return v.registers_equal && v.pc_equal && v.ram_equal && !(v.sr_differences & ~allowed);
}

// Known deviations: a row excuses a failing case only when its predicate holds.
struct deviation_row {
    vector_deviation info;
    bool (*matches)(const case_view &);
};

const std::vector<deviation_row> &rows()
{
    static const std::vector<deviation_row> table = {
        {{"address error on a data access (all classes)",
          "the 14-byte frame stacks the pc of the moment of the fault and this core's status "
          "word; the chip's frame depends on its prefetch and microcode position"},
         [](const case_view &v) {
             // A frame at the same place and the same data registers: the frame's contents,
             // the flags and the address-register steps may differ.
             return v.address_error && v.our_address_error && v.actual.ssp == v.expected.ssp &&
                    std::memcmp(v.expected.d, v.actual.d, sizeof v.actual.d) == 0;
         }},
        {{"odd program-space access (branch, jump or return to an odd address; PC-relative read "
          "at an odd address)",
          "instruction fetches and PC-relative reads are never checked here; the chip raises an "
          "address error on them"},
         [](const case_view &v) { return v.address_error && !v.our_address_error && v.program_space_fault; }},
        {{"UNLK An with an odd An",
          "A7 is already An + 4 when the read faults, so the frame push faults too and the "
          "processor halts; the chip builds the frame on the old A7"},
         [](const case_view &v) { return name_has(v, "UNLINK") && v.address_error && v.halted; }},
        {{"STOP that stops",
          "the chip stops before refilling its prefetch queue, so its pc is not 4 past the next "
          "instruction; everything else agrees"},
         [](const case_view &v) {
             return name_has(v, "STOP") && v.registers_equal && v.sr_equal && v.ram_equal &&
                    v.actual.pc == v.expected.pc;
         }},
        {{"LINK A7", "this core pushes the already decremented A7; the chip pushes A7 as it was"},
         [](const case_view &v) {
             return name_has(v, "LINK A7") && v.registers_equal && v.sr_equal && v.pc_equal;
         }},
        {{"TAS on memory", "the console's bus never completes TAS's write cycle, so the main "
          "68000 writes nothing back"},
         [](const case_view &v) {
             return name_has(v, "TAS") && v.registers_equal && v.sr_equal && v.pc_equal;
         }},
        {{"CHK flags N, Z, V, C", "undefined on the chip; this core keeps N within bounds, sets Z from the value and clears V and C"},
         [](const case_view &v) { return name_has(v, "CHK") && only_sr_differs(v, 0xF); }},
        {{"DIVU, DIVS overflow flags N, Z", "undefined on the chip; this core sets N and keeps Z"},
         [](const case_view &v) { return name_has(v, "DIV") && only_sr_differs(v, 0xC); }},
    };
    return table;
}

} // namespace

const std::vector<vector_deviation> &vector_deviations()
{
    static std::vector<vector_deviation> info;
    if (info.empty())
        for (auto &r : rows())
            info.push_back(r.info);
    return info;
}

static std::string describe_difference(const case_view &v)
{
    char buf[512];
    std::string s = v.name + ":";
    for (int i = 0; i < 8; i++)
        if (v.expected.d[i] != v.actual.d[i]) {
            std::snprintf(buf, sizeof buf, " d%d %08x!=%08x", i, v.actual.d[i], v.expected.d[i]);
            s += buf;
        }
    for (int i = 0; i < 7; i++)
        if (v.expected.a[i] != v.actual.a[i]) {
            std::snprintf(buf, sizeof buf, " a%d %08x!=%08x", i, v.actual.a[i], v.expected.a[i]);
            s += buf;
        }
    if (v.expected.usp != v.actual.usp) {
        std::snprintf(buf, sizeof buf, " usp %08x!=%08x", v.actual.usp, v.expected.usp);
        s += buf;
    }
    if (v.expected.ssp != v.actual.ssp) {
        std::snprintf(buf, sizeof buf, " ssp %08x!=%08x", v.actual.ssp, v.expected.ssp);
        s += buf;
    }
    if (!v.sr_equal) {
        std::snprintf(buf, sizeof buf, " sr %04x!=%04x", v.actual.sr, v.expected.sr);
        s += buf;
    }
    if (!v.pc_equal) {
        std::snprintf(buf, sizeof buf, " pc %06x!=%06x", v.actual.pc, v.expected.pc - 4);
        s += buf;
    }
    if (!v.ram_equal)
        s += " ram";
    return s;
}

vector_file_result vector_run_file(const std::string &path)
{
    vector_file_result r;
    std::size_t slash = path.find_last_of('/');
    r.name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    for (const char *suffix : {".gz", ".json"})
        if (r.name.ends_with(suffix))
            r.name.resize(r.name.size() - std::strlen(suffix));
    r.excused_by_row.assign(rows().size(), 0);
    std::string error;
    json_ptr root = testdata_load_json(path, &error);
    if (!root || !json_is_array(root.get())) {
        r.error = root ? path + ": not an array of cases" : error;
        return r;
    }
    if (!setup_map(r.error))
        return r;
    r.loaded = true;
    std::size_t index;
    const json_t *test;
    json_array_foreach(root.get(), index, test)
    {
        const json_t *initial = json_object_get(test, "initial");
        const json_t *final_state = json_object_get(test, "final");
        const json_t *name = json_object_get(test, "name");
        case_view v{};
        v.name = json_is_string(name) ? json_string_value(name) : "?";
        read_state(initial, v.initial);
        read_state(final_state, v.expected);
        clear_memory();
        load_case(initial, v.initial);
        v.opcode = std::uint32_t(memory_byte(v.initial.pc - 4)) << 8 | memory_byte(v.initial.pc - 3);
        m68000_run_until(1);
        v.actual = current_state();
        v.our_address_error = main_cpu.fault_pending != 0;
        v.halted = main_cpu.stopped == 2;
        v.registers_equal = std::memcmp(v.expected.d, v.actual.d, sizeof v.actual.d) == 0 &&
                            std::memcmp(v.expected.a, v.actual.a, sizeof v.actual.a) == 0 &&
                            v.expected.usp == v.actual.usp && v.expected.ssp == v.actual.ssp;
        v.sr_equal = v.expected.sr == v.actual.sr;
        v.sr_differences = v.expected.sr ^ v.actual.sr;
        v.pc_equal = v.expected.pc - 4 == v.actual.pc;
        v.ram_equal = true;
        std::size_t i;
        const json_t *entry;
        json_array_foreach(json_object_get(final_state, "ram"), i, entry)
        {
            std::uint32_t a = std::uint32_t(json_integer_value(json_array_get(entry, 0)));
            if (memory_byte(a) != std::uint8_t(json_integer_value(json_array_get(entry, 1))))
                v.ram_equal = false;
        }
        v.address_error = took_vector(initial, v.expected.pc - 4, 3);
        v.program_space_fault = v.address_error && (expected_byte(final_state, v.expected.ssp + 1) & 3) == 2;
        r.cases++;
        if (main_cpu.cycles == std::uint32_t(json_int(test, "length")) * 7)
            r.timing_equal++;
        if (v.registers_equal && v.sr_equal && v.pc_equal && v.ram_equal) {
            r.passed++;
        } else {
            bool excused = false;
            for (std::size_t row = 0; row < rows().size() && !excused; row++)
                if (rows()[row].matches(v)) {
                    r.excused_by_row[row]++;
                    excused = true;
                }
            if (excused) {
                r.excused++;
            } else {
                r.failed++;
                if (r.failures.size() < 5)
                    r.failures.push_back(describe_difference(v));
            }
        }
    }
    return r;
}

std::string vector_describe(const vector_file_result &r)
{
    if (!r.loaded)
        return r.name + ": cannot load (" + r.error + ")";
    char buf[256];
    std::snprintf(buf, sizeof buf, "%-14s %s  passed %u, excused %u, failed %u of %u; timing %u/%u",
                  r.name.c_str(), r.failed ? "FAIL" : "ok  ", r.passed, r.excused, r.failed, r.cases,
                  r.timing_equal, r.cases);
    std::string s = buf;
    for (std::size_t row = 0; row < r.excused_by_row.size(); row++)
        if (r.excused_by_row[row]) {
            std::snprintf(buf, sizeof buf, "; %u excused by \"%s\"", r.excused_by_row[row],
                          vector_deviations()[row].instruction_class);
            s += buf;
        }
    return s;
}
