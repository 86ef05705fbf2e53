// The program's own texts, Shift_JIS (code page 932) bytes as they must reach
// the console and the message box.
#pragma once

// "merge sort\n"
inline constexpr char text_merge_label[] = "merge sort\n";
// "dolvane sort\n"
inline constexpr char text_dolvane_label[] = "dolvane sort\n";
inline constexpr char text_trial_time[] = "%f ";
inline constexpr char text_line_end[] = "\n";
inline constexpr char text_table_header[] = "data count merge        | dolvane\n";
inline constexpr char text_table_row[] = " %7d  %14.8f %14.8f\n";

// "双方のソートで、5秒以上の差が付きました\n": the 5 s is the per-trial average
// of the 15,000 ms gap between three-trial totals.
inline constexpr char text_gap[] =
    "\x91\x6f\x95\xfb\x82\xcc\x83\x5c\x81\x5b\x83\x67\x82\xc5\x81\x41"
    "5\x95\x62\x88\xc8\x8f\xe3\x82\xcc\x8d\xb7\x82\xaa\x95\x74\x82\xab\x82\xdc\x82\xb5\x82\xbd\n";
// "このPCでは、mergeソートの方が速いです\n"
inline constexpr char text_merge_faster[] =
    "\x82\xb1\x82\xcc" "PC" "\x82\xc5\x82\xcd\x81\x41" "merge"
    "\x83\x5c\x81\x5b\x83\x67\x82\xcc\x95\xfb\x82\xaa\x91\xac\x82\xa2\x82\xc5\x82\xb7\n";
// "このPCでは、dolvaneソートの方が速いです\n"
inline constexpr char text_dolvane_faster[] =
    "\x82\xb1\x82\xcc" "PC" "\x82\xc5\x82\xcd\x81\x41" "dolvane"
    "\x83\x5c\x81\x5b\x83\x67\x82\xcc\x95\xfb\x82\xaa\x91\xac\x82\xa2\x82\xc5\x82\xb7\n";
// "mergeソートに失敗しました"
inline constexpr char text_merge_failed[] =
    "merge\x83\x5c\x81\x5b\x83\x67\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
// "dolvaneソートに失敗しました"
inline constexpr char text_dolvane_failed[] =
    "dolvane\x83\x5c\x81\x5b\x83\x67\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
// "info"
inline constexpr char text_box_caption[] = "info";
