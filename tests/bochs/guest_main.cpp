// The 32-bit x86 build of both sorts on a PC whose CPU has AVX-512: the one
// pairing of a build and an instruction set it uses that no other test runs
// (this kernel runs no 32-bit programs, qemu-i386's CPU lacks AVX-512, and
// only the 64-bit Windows executable runs under Wine). The guest boots from a
// floppy in Bochs, checks the dispatch, then holds every build the CPU has to
// the reference sort, with guard words around each array and then with each
// array flush against a page that faults, and the probe's passes and the
// scratch pair's contents to the algorithm's. It reports on its serial
// line; run.sh reads it.
//
// This program supplies its own allocate_words and release_words, so the
// linker takes them instead of the library's.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

#include "contenders.h"
#include "dolvane_variants.h"
#include "pass_model.h"
#include "reference.h"
#include "runtime.h"
#include "shapes.h"
#include "sort_probe.h"
#include "words.h"

namespace {

constexpr uint32_t guard_words = 16;
constexpr uint32_t guard = 0xDEADBEEFu;
constexpr uint32_t scratch_fill = 0xA5A5A5A5u;  // arbitrary starting contents

uint32_t scratch_allocations = 0;
uint32_t scratch_faults = 0;  // scratch arrays released with a changed guard word
// While recording: what the first two guarded arrays held when the sort
// released them, in the order released, and how many it released.
bool recording = false;
words released[2];
uint32_t released_count = 0;

// Where arrays go: on the heap between guard words, or in the edge window
// flush against a page that faults, after their last word or before their
// first.
enum class placement { guarded, flush_end, flush_start };
placement array_placement = placement::guarded;

// The edge window in slots of 8 pages: the first and last of each fault, the
// six between hold one array.
constexpr size_t slot_pages = 8;
constexpr uint32_t slot_words = (slot_pages - 2) * guest_page_bytes / sizeof(uint32_t);
constexpr size_t slot_count = 8;
bool slot_used[slot_count] = {};

char* slot_start(size_t slot)
{
    return guest_edge_window() + slot * slot_pages * guest_page_bytes;
}

void make_slots()
{
    for (size_t slot = 0; slot < slot_count; ++slot) {
        guest_page_present(slot_start(slot), false);
        guest_page_present(slot_start(slot) + (slot_pages - 1) * guest_page_bytes, false);
    }
}

uint32_t* edge_words(uint32_t count)
{
    if (count > slot_words) guest_panic("array too long for an edge slot");
    for (size_t slot = 0; slot < slot_count; ++slot) {
        if (slot_used[slot]) continue;
        slot_used[slot] = true;
        char* first = slot_start(slot) + guest_page_bytes;
        char* last_end = slot_start(slot) + (slot_pages - 1) * guest_page_bytes;
        return reinterpret_cast<uint32_t*>(array_placement == placement::flush_start ? first
                                                                                      : last_end - count * sizeof(uint32_t));
    }
    guest_panic("no free edge slot");
}

// True when words lay in the edge window, whose slot is then free again.
bool release_edge_words(const uint32_t* words_)
{
    const auto offset = reinterpret_cast<const char*>(words_) - guest_edge_window();
    if (offset < 0 || static_cast<size_t>(offset) >= slot_count * slot_pages * guest_page_bytes) return false;
    slot_used[static_cast<size_t>(offset) / (slot_pages * guest_page_bytes)] = false;
    return true;
}

}  // namespace

// [count][guards][count words][guards]: the count lets release find the end.
uint32_t* allocate_words(uint32_t count)
{
    if (array_placement != placement::guarded) {
        ++scratch_allocations;
        return edge_words(count);
    }
    auto* block = static_cast<uint32_t*>(guest_allocate((size_t{count} + 2 * guard_words + 1) * sizeof(uint32_t)));
    block[0] = count;
    for (uint32_t g = 0; g < guard_words; ++g) block[1 + g] = block[1 + guard_words + count + g] = guard;
    for (uint32_t x = 0; x < count; ++x) block[1 + guard_words + x] = scratch_fill;
    ++scratch_allocations;
    return block + 1 + guard_words;
}

void release_words(uint32_t* words_)
{
    if (words_ == nullptr || release_edge_words(words_)) return;
    uint32_t* block = words_ - 1 - guard_words;
    const uint32_t count = block[0];
    for (uint32_t g = 0; g < guard_words; ++g) {
        if (block[1 + g] != guard || block[1 + guard_words + count + g] != guard) {
            ++scratch_faults;
            break;
        }
    }
    if (recording) {
        if (released_count < 2) released[released_count] = words(words_, words_ + count);
        ++released_count;
    }
    guest_release(block);
}

namespace {

uint32_t failures = 0;

void print_line(const char* a, const char* b = "", const char* c = "")
{
    guest_print(a);
    guest_print(b);
    guest_print(c);
    guest_print("\n");
}

// A failed check, named by who failed and how, and on which input. Only the
// first few are shown: one fault tends to fail a whole table.
bool show_failure()
{
    return ++failures <= 30;
}

void fail(const char* who, const char* how)
{
    if (show_failure()) print_line("FAIL ", who, how);
}

void fail(const char* who, const char* what, uint32_t n, const char* how)
{
    if (!show_failure()) return;
    guest_print("FAIL ");
    guest_print(who);
    guest_print(" ");
    guest_print(what);
    guest_print(" n=");
    guest_print_number(n);
    print_line(": ", how);
}

// Bochs's time-stamp counter advances one tick per emulated instruction: how
// much work each part of the run was, for keeping the whole within its time
// limit.
uint64_t last_stamp = 0;
void report_time(const char* part)
{
    uint32_t low, high;
    __asm__ volatile("rdtsc" : "=a"(low), "=d"(high));
    const uint64_t now = uint64_t{high} << 32 | low;
    guest_print(part);
    guest_print(": ");
    guest_print_number((now - last_stamp) / 1000000);
    guest_print(" M cycles\n");
    last_stamp = now;
}

// The dispatch takes the AVX-512 build here: the reason this test exists.
void check_dispatch()
{
    for (dolvane_variant v : dolvane_variants) {
        print_line("variant ", dolvane_variant_name(v), dolvane_variant_available(v) ? ": available" : ": absent");
    }
    print_line("dispatched: ", dolvane_variant_name(dolvane_dispatched_variant()));
    for (dolvane_variant v : {dolvane_variant::avx2, dolvane_variant::avx512}) {
        if (!dolvane_variant_available(v)) fail(dolvane_variant_name(v), ": absent, but this CPU has it");
    }
    if (dolvane_dispatched_variant() != dolvane_variant::avx512) {
        fail("dolvane_sort", ": does not take the AVX-512 build");
    }
}

// Sorts input with sort, the caller's arrays between guard words, and checks
// the result against expected, the guards and the scratch arrays' guards.
// Returns what went wrong, or nullptr.
const char* guarded_sort(sort_fn sort, const paired& input, const paired& expected)
{
    const auto n = static_cast<uint32_t>(input.keys.size());
    words keys(n + 2 * guard_words, guard), tags(n + 2 * guard_words, guard);
    std::copy(input.keys.begin(), input.keys.end(), keys.begin() + guard_words);
    std::copy(input.tags.begin(), input.tags.end(), tags.begin() + guard_words);
    scratch_faults = 0;
    sort(keys.data() + guard_words, tags.data() + guard_words, n);
    for (uint32_t g = 0; g < guard_words; ++g) {
        if (keys[g] != guard || tags[g] != guard) return "a guard word before the arrays changed";
        if (keys[guard_words + n + g] != guard || tags[guard_words + n + g] != guard) {
            return "a guard word after the arrays changed";
        }
    }
    if (!std::equal(expected.keys.begin(), expected.keys.end(), keys.begin() + guard_words)) {
        return "keys differ from the reference";
    }
    if (!std::equal(expected.tags.begin(), expected.tags.end(), tags.begin() + guard_words)) {
        return "tags differ from the reference";
    }
    if (scratch_faults != 0) return "a guard word around a scratch array changed";
    return nullptr;
}

// Larger inputs than the edge counts: the program's own data at two of its
// sizes, and other shapes with ranges past the AVX-512 build's long-range
// threshold. Not the organ pipe: its passes settle one key value each, so its
// cost grows with the square of its length (4,097 keys are in the table).
struct sized_input {
    const char* shape;
    uint32_t n;
};
constexpr sized_input larger_inputs[] = {{"benchmark_data", 10000},      {"benchmark_data", 160000},
                                         {"full_range_random", 65537},  {"few_distinct", 50000},
                                         {"sawtooth", 30001}};

const input_shape& shape_named(const char* name)
{
    for (const input_shape& s : input_shapes) {
        if (std::string_view(s.name) == name) return s;
    }
    guest_panic("no such input shape");
}

// Every sort the CPU has, on one input, against the reference.
void check_sorts(const input_shape& what, const paired& input, uint32_t (&failed)[std::size(contenders)])
{
    const paired expected = reference_sort(input);
    const auto n = static_cast<uint32_t>(input.keys.size());
    for (size_t c = 0; c < std::size(contenders); ++c) {
        const contender& who = contenders[c];
        if (!dolvane_variant_available(who.variant)) continue;
        if (const char* how = guarded_sort(who.sort, input, expected)) {
            fail(who.name, what.name, n, how);
            ++failed[c];
        }
    }
}

void check_sorts()
{
    uint32_t failed[std::size(contenders)] = {};
    const uint32_t allocations_before = scratch_allocations;
    for (const input_shape& what : input_shapes) {
        for (uint32_t n : edge_counts()) {
            paired input = with_rising_tags(what.make(n));
            // Tags that fall make sure the order never comes from the tags.
            if (n % 2 == 1) std::reverse(input.tags.begin(), input.tags.end());
            check_sorts(what, input, failed);
        }
    }
    report_time("edge counts");
    for (const sized_input& in : larger_inputs) {
        const input_shape& what = shape_named(in.shape);
        check_sorts(what, with_rising_tags(what.make(in.n)), failed);
    }
    report_time("larger inputs");
    // The scratch guards were really in place: the sorts allocated through us.
    if (scratch_allocations == allocations_before) fail("sorts", ": no scratch allocation went through the guards");
    for (size_t c = 0; c < std::size(contenders); ++c) {
        const contender& who = contenders[c];
        if (!dolvane_variant_available(who.variant)) {
            print_line(who.name, ": not on this CPU");
        } else {
            print_line(who.name, failed[c] == 0 ? ": sorted like the reference, guards intact" : ": FAILED");
        }
    }
}

// Every sort the CPU has with each array it is given and each scratch array
// it allocates flush against a page that faults, first after the array's
// end, then before its start: a load or store past either end, even one the
// guard words would not see because it only reads, stops the guest with a
// page fault. AVX-512 masked loads and stores define their unused lanes not
// to fault, and the AVX-512 build relies on it near every range's end.
void check_page_edges()
{
    make_slots();
    uint32_t failed[std::size(contenders)] = {};
    const uint32_t allocations_before = scratch_allocations;
    for (const placement where : {placement::flush_end, placement::flush_start}) {
        for (const input_shape& what : input_shapes) {
            for (uint32_t n : edge_counts()) {
                const paired input = with_rising_tags(what.make(n));
                const paired expected = reference_sort(input);
                for (size_t c = 0; c < std::size(contenders); ++c) {
                    const contender& who = contenders[c];
                    if (!dolvane_variant_available(who.variant)) continue;
                    array_placement = where;
                    uint32_t* keys = edge_words(n);
                    uint32_t* tags = edge_words(n);
                    std::copy(input.keys.begin(), input.keys.end(), keys);
                    std::copy(input.tags.begin(), input.tags.end(), tags);
                    who.sort(keys, tags, n);
                    array_placement = placement::guarded;
                    const bool same = std::equal(expected.keys.begin(), expected.keys.end(), keys) &&
                                      std::equal(expected.tags.begin(), expected.tags.end(), tags);
                    release_edge_words(keys);
                    release_edge_words(tags);
                    if (!same) {
                        fail(who.name, what.name, n, "differs from the reference with its arrays at page edges");
                        ++failed[c];
                    }
                }
            }
        }
    }
    if (scratch_allocations == allocations_before) fail("sorts", ": no scratch array was placed at a page edge");
    for (size_t c = 0; c < std::size(contenders); ++c) {
        if (!dolvane_variant_available(contenders[c].variant)) continue;
        print_line(contenders[c].name, failed[c] == 0 ? ": nothing read or written past a page edge" : ": FAILED");
    }
}

// Every pass the probe records, as a set, against the model's.
void check_passes(dolvane_variant variant)
{
    const char* name = dolvane_variant_name(variant);
    if (!dolvane_variant_available(variant)) return;
    const uint32_t failures_before = failures;
    for (const input_shape& what : input_shapes) {
        for (uint32_t n : {6u, 97u, 1000u, 4097u}) {
            paired in = with_rising_tags(what.make(n));
            const pass_list expected = model_pass_set(in);
            const paired expected_result = reference_sort(in);
            sort_probe probe;
            dolvane_sort_variant_probed(in.keys.data(), in.tags.data(), n, variant, probe);
            if (in.keys != expected_result.keys || in.tags != expected_result.tags) {
                fail(name, what.name, n, "the probed sort differs from the reference");
                continue;
            }
            if (probed_pass_set(probe) != expected) {
                fail(name, what.name, n, "passes (lo, hi, pivot) differ from the model's");
            }
        }
    }
    print_line("passes of ", name, failures == failures_before ? ": as the model's" : ": FAILED");
}

// What the scratch pair holds when the sort releases it, against the model's:
// a pass that wrote its range into the wrong pair, or skipped a write that
// no later pass reads back, would still sort right.
void check_scratch(dolvane_variant variant)
{
    const char* name = dolvane_variant_name(variant);
    if (!dolvane_variant_available(variant)) return;
    const uint32_t failures_before = failures;
    for (const input_shape& what : input_shapes) {
        for (uint32_t n : edge_counts()) {
            if (n < 2) continue;  // no scratch at all
            paired model = with_rising_tags(what.make(n));
            paired actual = model;
            paired model_scratch{words(n, scratch_fill), words(n, scratch_fill)};
            pass_list passes;
            model_passes(model, model_scratch, 0, n - 1, true, passes);
            released_count = 0;
            recording = true;
            dolvane_sort_variant(actual.keys.data(), actual.tags.data(), n, variant);
            recording = false;
            if (actual.keys != model.keys || actual.tags != model.tags) {
                fail(name, what.name, n, "differs from the model");
            } else if (released_count != 2) {
                fail(name, what.name, n, "did not release two scratch arrays");
            } else if (released[1] != model_scratch.keys || released[0] != model_scratch.tags) {
                // Released tags first, then keys.
                fail(name, what.name, n, "its scratch pair differs from the model's");
            }
        }
    }
    print_line("scratch of ", name, failures == failures_before ? ": as the model's" : ": FAILED");
}

}  // namespace

extern "C" void guest_main()
{
    check_dispatch();
    report_time("boot and dispatch");
    check_sorts();
    check_page_edges();
    report_time("page edges");
    for (dolvane_variant v : dolvane_variants) check_passes(v);
    report_time("passes");
    for (dolvane_variant v : dolvane_variants) check_scratch(v);
    report_time("scratch pairs");
    guest_print("guest: end, ");
    guest_print_number(failures);
    guest_print(failures == 1 ? " failure\n" : " failures\n");
}
