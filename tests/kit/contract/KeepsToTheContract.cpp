// A display that keeps to the contract: its three headers are all it has.
#include <DisplayContract.h>
#include <HeadlessWindow.h>
#include <ProcessUtilities.h>

int Rows(const kit::DisplayedWindow& window)
{
    int32_t width = 0, height = 0;
    window.CanvasSize(&width, &height);
    return height;
}
