// TForm1: the window's commands and its side of the compute run.
#include "ui/Unit1.h"

#include <QCloseEvent>
#include <QString>
#include <cstdio>
#include <cstdlib>

#include "ui/vcl/TApplication.h"
#include "ui_Unit1.h"

namespace wexal {

namespace {

const QString kMessageTitle = QStringLiteral("円周率");

}  // namespace

TForm1* Form1 = nullptr;

TForm1::TForm1(QWidget* parent) : TForm(parent) {
    Ui::TForm1 form;
    form.setupUi(this);
    Memo1 = form.Memo1;
    ComboBox1 = form.ComboBox1;
    Label1 = form.Label1;
    Button1 = form.Button1;
    Button2 = form.Button2;
    Button3 = form.Button3;
    Button4 = form.Button4;
    // uic gives a top-level form its size only; the position is set here.
    move(225, 122);
    // The resource's text "Memo1" is not shown: the window opens empty.
    Memo1->Clear();

    // Each report of the run is shown on this thread while the run waits.
    connect(
        &computeThread_, &ComputeThread::LinesReset, this, [this] { ResetLines(); },
        Qt::BlockingQueuedConnection);
    connect(
        &computeThread_, &ComputeThread::LineAdded, this,
        [this](const QString& text) { AddLine(text.toStdString()); }, Qt::BlockingQueuedConnection);
    connect(
        &computeThread_, &ComputeThread::Warned, this,
        [this](const QString& text) { Warn(text.toStdString()); }, Qt::BlockingQueuedConnection);
    connect(
        &computeThread_, &ComputeThread::Notified, this,
        [this](const QString& text) { Notify(text.toStdString()); }, Qt::BlockingQueuedConnection);
    connect(&computeThread_, &QThread::finished, this, &TForm1::ComputeEnded);
}

TForm1::~TForm1() = default;

void TForm1::ShowRecords() {
    BestTimeTable table = LoadBestTimes();
    ResetLines();
    for (const std::string& line : RecordLines(table))
        AddLine(line);
}

void TForm1::ShowExplanation() {
    ResetLines();
    for (const std::string& line : ExplanationLines())
        AddLine(line);
}

void TForm1::ResetLines() {
    Memo1->Clear();
}

void TForm1::AddLine(const std::string& text) {
    Memo1->Lines->Add(QString::fromStdString(text));
}

void TForm1::Warn(const std::string& text) {
    Application->MessageBox(QString::fromStdString(text), kMessageTitle, MB_ICONWARNING);
}

void TForm1::Notify(const std::string& text) {
    Application->MessageBox(QString::fromStdString(text), kMessageTitle, MB_OK);
}

void TForm1::Button1Click(TObject* /*Sender*/) {
    if (computing_) return;
    computing_ = true;
    SetCommandsEnabled(false);
    computeThread_.Compute(ComboBox1->ItemIndex());
}

void TForm1::Button2Click(TObject* /*Sender*/) {
    // At once: no window is closed and no destructor runs.
    std::fflush(nullptr);
    std::_Exit(1);
}

void TForm1::Button3Click(TObject* /*Sender*/) {
    ShowExplanation();
}

void TForm1::Button4Click(TObject* /*Sender*/) {
    ShowRecords();
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (computing_) {
        event->ignore();
        return;
    }
    TForm::closeEvent(event);
}

void TForm1::SetCommandsEnabled(bool enabled) {
    ComboBox1->setEnabled(enabled);
    Button1->setEnabled(enabled);
    Button2->setEnabled(enabled);
    Button3->setEnabled(enabled);
    Button4->setEnabled(enabled);
}

void TForm1::ComputeEnded() {
    computing_ = false;
    SetCommandsEnabled(true);
    if (std::exception_ptr error = computeThread_.Error()) {
        try {
            std::rethrow_exception(error);
        } catch (...) {
            Application->HandleException(this);
        }
    }
    emit ComputeFinished();
}

}  // namespace wexal
