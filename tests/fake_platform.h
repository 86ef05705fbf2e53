// A stand-in for the platform layer, for driver tests: the counter runs on a
// script, and every reading, console write and message box is recorded in
// the order it happened.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct fake_platform {
    // In call order: "frequency", "start", "stop", "print", "box", and any
    // event a test adds itself (a stand-in sort's "sort", say).
    std::vector<std::string> events;
    std::string output;                   // everything printed, as formatted
    std::vector<std::string> box_texts;   // each message box's text ...
    std::vector<std::string> box_captions;  // ... and caption
    std::vector<size_t> box_output_sizes;   // how much was printed before each box
    // Called at each stop reading; returns the trial's elapsed milliseconds
    // (the counter ticks once per millisecond).
    std::function<int64_t()> elapsed_ms = [] { return int64_t{1}; };
    int64_t now = 0;
    bool started = false;
};

// The one instance the stand-in functions record into; tests reset it.
fake_platform& fake();
