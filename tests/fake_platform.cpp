// The platform functions, recording into fake() instead of reaching the
// system: linked into driver tests in place of the real platform file.
#include "fake_platform.h"

#include <cstdarg>
#include <cstdio>

#include "platform.h"

fake_platform& fake()
{
    static fake_platform state;
    return state;
}

bool heap_keep_freed_memory(size_t)
{
    return false;
}

int64_t counter_frequency()
{
    fake().events.push_back("frequency");
    return 1000;
}

int64_t counter_ticks()
{
    fake_platform& f = fake();
    f.events.push_back(f.started ? "stop" : "start");
    if (f.started) f.now += f.elapsed_ms();
    f.started = !f.started;
    return f.now;
}

void console_print(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    fake().events.push_back("print");
    fake().output += text;
}

bool console_finish()
{
    return true;
}

void message_box(const char* text, const char* caption)
{
    fake_platform& f = fake();
    f.events.push_back("box");
    f.box_texts.push_back(text);
    f.box_captions.push_back(caption);
    f.box_output_sizes.push_back(f.output.size());
}
