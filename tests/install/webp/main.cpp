// The versions of the three libraries, each "MAJOR.MINOR.PATCH" on a line
// of its own: the encoder's, the animation encoder's and the reader's.
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstdio>

static void Print(int version) { std::printf("%d.%d.%d\n", version >> 16, (version >> 8) & 0xff, version & 0xff); }

int main()
{
    Print(WebPGetEncoderVersion());
    Print(WebPGetMuxVersion());
    Print(WebPGetDemuxVersion());
}
