// The smallest program the resource tests stamp and run: it must still start
// and exit 0 with a block after its image.
#include <cstdio>

int main(int argc, char**)
{
    std::printf("sample with %d argument(s)\n", argc - 1);
    return 0;
}
