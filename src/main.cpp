// The program entry: one benchmark run, its output written out, its status.
#include "driver.h"

int main()
{
    const int status = run_benchmark();
    return finish_benchmark(status);
}
