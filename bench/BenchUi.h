#pragma once

#include "db/SQLiteTable.h"
#include "platform/Platform.h"

#include <QStringList>

#include <deque>
#include <memory>
#include <functional>

// Scripted answers for the benchmarks: no dialog waits for a person.
class BenchUi : public platform::Ui {
public:
    std::deque<QString> files;
    std::function<bool(QDialog*)> finished; // true once a modal window's work is done
    QStringList shown;
    std::function<void(const QString&)> onMessage; // runs as each message is shown

    void showModal(QDialog* dialog) override;
    bool shellOpen(const QString&) override { return true; }
    void setClipboardText(const QString& t) override { m_clip = t; }
    QString clipboardText() override { return m_clip; }
    void setBusyCursor(bool) override {}

protected:
    platform::Answer showMessage(platform::MsgKind, const QString& text, Buttons) override {
        shown << text;
        if (onMessage)
            onMessage(text);
        return platform::Answer::No; // "No" to every question: no configuring, no STOP
    }
    QString askFileName(bool, QWidget*, const QString&, const QString&, const QString&, const QString&) override {
        if (files.empty())
            return QString();
        QString f = files.front();
        files.pop_front();
        return f;
    }

private:
    QString m_clip;
};

// Starts the program's windows in folder, as a normal start does.
void startProgram(const QString& folder, BenchUi& ui);
double medianMs(std::vector<double> v);
// How long fn takes, in milliseconds.
double timeMs(const std::function<void()>& fn);
// The most memory this process has held so far, in MiB.
double peakMemoryMiB();

struct ImportFigures {
    qint64 processed = 0, duplicates = 0, added = 0;
    double ms = 0;
    QStringList messages; // every message the import showed, in order
    double importMs = 0;  // until the window reached its end state, without the site list's refresh
    double peakMiB = 0;   // the process's peak memory at that moment
};
// Runs the import window's own code on a fresh campaign whose program folder is folder, until the
// window ends or halts on a failure.
ImportFigures runImport(const QString& file, const QString& folder);

// The number written after "label: " in a child's output, 0 when there is none.
double figure(const QString& output, const char* label);

// A file's text, empty when it cannot be read.
QString readText(const QString& path);

// A new campaign file at path (an older one is removed) with the links table and its indexes.
std::unique_ptr<TSQLiteDatabase> newCampaignFile(const QString& path);

// A campaign of this many records as imports and checks leave them (a mix of categories, ranks,
// verdicts and notes), written through the database layer.
void makeCampaign(const QString& path, int records);

// The peak memory of the children waited for so far, in MiB.
double childrenPeakMiB();
// The current and the peak resident memory of this process, in MiB, from /proc.
double residentMiB();
double peakResidentMiB();
// Starts counting this process's peak memory afresh (Linux's clear_refs); false where refused.
bool resetPeakMemory();

struct ChildRun {
    int status = -1;
    double ms = 0;
    double peakMiB = 0; // this child's own peak resident memory, sampled every few milliseconds
};
// Runs a program with its standard output going to outFile (empty: discarded), waits for it and
// measures it alone.
ChildRun runChild(const QStringList& argv, const QString& outFile = QString());
