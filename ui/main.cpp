// wexal: the window program. Starts the application, creates the main form
// and runs the message loop until the window closes.
#include <exception>

#include "ui/Unit1.h"
#include "ui/vcl/TApplication.h"

int main(int argc, char* argv[]) {
    wexal::TApplication application(argc, argv);
    try {
        wexal::Application->Initialize();
        wexal::Application->CreateForm(&wexal::Form1);
        wexal::Application->Run();
    } catch (const std::exception& exception) {
        wexal::Application->ShowException(&exception);
    } catch (...) {
        wexal::Application->ShowException(nullptr);
    }
    return 0;
}
