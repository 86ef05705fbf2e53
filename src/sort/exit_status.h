// Every exit status the program gives, in one place.
#pragma once

constexpr int exit_ok = 0;
constexpr int exit_check_failed = 1;   // a sorted result failed the check
constexpr int exit_out_of_memory = 2;  // an allocation failed (one line on stderr)
constexpr int exit_output_lost = 3;    // standard output could not be written
