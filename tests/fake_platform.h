// A stand-in for the platform layer, for driver tests: the counter runs on a
// script, and every reading, console write and message box is recorded in
// the order it happened.
//
// It also stands in for allocate_words: every array lies in pages of its own,
// and from the start reading to the stop reading the arrays that were there
// at the start (the driver's) are unreadable except while a sort runs, so
// any other touch of them inside the timed interval (a check, a copy) is
// seen, as a "touch" event.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct fake_platform {
    // In call order: "frequency", "start", "stop", "print", "box", "touch"
    // (the driver's arrays read or written inside the timed interval, noted
    // at the next sort entry or stop reading), "sort" (from sort_entered).
    std::vector<std::string> events;
    std::string output;                   // everything printed, as formatted
    std::vector<std::string> box_texts;   // each message box's text ...
    std::vector<std::string> box_captions;  // ... and caption
    std::vector<size_t> box_output_sizes;   // how much was printed before each box
    // Called at each stop reading; returns the trial's elapsed milliseconds
    // (the counter ticks once per millisecond).
    std::function<int64_t()> elapsed_ms = [] { return int64_t{1}; };
    bool output_lost = false;  // what console_finish reports
    int64_t now = 0;
    bool started = false;
};

// The one instance the stand-in functions record into; tests reset it.
fake_platform& fake();

// A stand-in sort calls these first and last: the driver's arrays are open
// to it in between.
void sort_entered();
void sort_returned();
