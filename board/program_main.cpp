// Program entry. Until the frontend is in place it reports what this build
// holds and exits cleanly.
#include <cstdio>

int main()
{
    std::puts("rq7k: emulation core build (no frontend yet); nothing to run.");
    return 0;
}
