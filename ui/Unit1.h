// TForm1: the program's window. A digit selector, four commands (Compute,
// Records, Explanation, Exit) and a read-only text area that shows every
// command's output; the window is the compute run's ProgressSink.
#pragma once

#include <string>

#include "core/core.h"
#include "ui/ComputeThread.h"
#include "ui/vcl/TButton.h"
#include "ui/vcl/TComboBox.h"
#include "ui/vcl/TForm.h"
#include "ui/vcl/TLabel.h"
#include "ui/vcl/TMemo.h"

class QCloseEvent;

namespace wexal {

class TForm1 : public TForm, public ProgressSink {
    Q_OBJECT

  public:
    // Builds the controls from the form resource, then empties Memo1.
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    TMemo* Memo1 = nullptr;
    TComboBox* ComboBox1 = nullptr;
    TLabel* Label1 = nullptr;
    TButton* Button1 = nullptr;
    TButton* Button2 = nullptr;
    TButton* Button3 = nullptr;
    TButton* Button4 = nullptr;

    // Records: the best time of each digit setting, 13 lines.
    void ShowRecords();
    // Explanation: the 30 lines about the program.
    void ShowExplanation();

    // ProgressSink: Memo1 and the application's message boxes titled "円周率".
    void ResetLines() override;
    void AddLine(const std::string& text) override;
    void Warn(const std::string& text) override;
    void Notify(const std::string& text) override;

    // Whether a Compute run is working.
    bool Computing() const { return computing_; }

  public slots:
    // Compute: runs ComputePi for ComboBox1's item index on the worker
    // thread; the commands are disabled until the run has ended.
    void Button1Click(TObject* Sender);
    // Exit: ends the process at once with exit status 1.
    void Button2Click(TObject* Sender);
    // Explanation.
    void Button3Click(TObject* Sender);
    // Records.
    void Button4Click(TObject* Sender);

  signals:
    // A Compute run has ended and the commands are enabled again.
    void ComputeFinished();

  protected:
    // A close request is refused while a run works.
    void closeEvent(QCloseEvent* event) override;

  private:
    void SetCommandsEnabled(bool enabled);
    void ComputeEnded();

    ComputeThread computeThread_;
    bool computing_ = false;
};

// The main form, created by the application start.
extern TForm1* Form1;

}  // namespace wexal
