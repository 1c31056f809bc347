// press-line: a window whose view draws a line from its middle to each press.
#include <Application.h>
#include <View.h>
#include <Window.h>

class LineView : public BView {
public:
    explicit LineView(BRect frame) : BView(frame, "lines", B_FOLLOW_ALL_SIDES, B_WILL_DRAW) {}

    void MouseDown(BPoint where) override
    {
        SetHighColor(0, 0, 255);
        StrokeLine(BPoint(Bounds().right / 2, Bounds().bottom / 2), where);
    }
};

class LineWindow : public BWindow {
public:
    LineWindow() : BWindow(BRect(50, 50, 250, 200), "Press Line", B_TITLED_WINDOW, 0)
    {
        AddChild(new LineView(Bounds()));
    }

    // Closing the window ends the program.
    bool QuitRequested() override
    {
        be_app->PostMessage(B_QUIT_REQUESTED);
        return true;
    }
};

int main()
{
    BApplication app("application/x-vnd.curves-press-line");
    (new LineWindow())->Show();
    app.Run();
    return 0;
}
