// The results table: averages of every size completed so far.
#include "driver.h"
#include "platform.h"
#include "texts.h"

void print_results()
{
    console_print("%s", text_table_header);
    for (uint32_t j = 0; j < completed_sizes; ++j) {
        console_print(text_table_row, static_cast<int>(size_schedule[j]),
                      merge_total_ms[j] * (1.0 / 3.0), dolvane_total_ms[j] * (1.0 / 3.0));
    }
}
