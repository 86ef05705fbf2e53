#include "driver.h"

int main()
{
    const int status = run_benchmark();
    return finish_benchmark(status);
}
