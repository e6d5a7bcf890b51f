#pragma once

#include "Command.h"

namespace cli {

// Imports backlink reports into a campaign file, sharing one list of known domains across them.
class ImportCommand : public Command {
public:
    ImportCommand();

protected:
    QStringList positionals() const override;
    void addOptions(QCommandLineParser& parser) override;
    int execute(const QCommandLineParser& parser, const QStringList& positional) override;
};

// Writes the records of a filter as the Export window writes them.
class ExportCommand : public Command {
public:
    ExportCommand();

protected:
    QStringList positionals() const override;
    void addOptions(QCommandLineParser& parser) override;
    int execute(const QCommandLineParser& parser, const QStringList& positional) override;
};

// Writes the submission pages and contacts the finder found, one line each.
class ContactsCommand : public Command {
public:
    ContactsCommand();

protected:
    QStringList positionals() const override;
    void addOptions(QCommandLineParser& parser) override;
    int execute(const QCommandLineParser& parser, const QStringList& positional) override;
};

// Writes a disavow file of the sites of chosen categories, or merges them into an existing one.
class DisavowCommand : public Command {
public:
    DisavowCommand();

protected:
    QStringList positionals() const override;
    void addOptions(QCommandLineParser& parser) override;
    int execute(const QCommandLineParser& parser, const QStringList& positional) override;
};

// Writes a PDF report of a campaign: its figures as text and as charts.
class ReportCommand : public Command {
public:
    ReportCommand();

protected:
    QStringList positionals() const override;
    int execute(const QCommandLineParser& parser, const QStringList& positional) override;
};

// Looks up the traffic rank of every unranked record at the ranking service.
class RankCommand : public Command {
public:
    RankCommand();

protected:
    QStringList positionals() const override;
    void addOptions(QCommandLineParser& parser) override;
    int execute(const QCommandLineParser& parser, const QStringList& positional) override;
};

// Fetches the home page of every unchecked record and searches it for submission phrases.
class FindCommand : public Command {
public:
    FindCommand();

protected:
    QStringList positionals() const override;
    void addOptions(QCommandLineParser& parser) override;
    int execute(const QCommandLineParser& parser, const QStringList& positional) override;
};

// Loads, shows and removes the rank list that lookups use without asking a service.
class RanksCommand : public Command {
public:
    RanksCommand();

protected:
    QStringList positionals() const override;
    bool optionalRepeat() const override { return true; }
    int execute(const QCommandLineParser& parser, const QStringList& positional) override;
};

// Checks that the live links of a campaign are still there.
class VerifyCommand : public Command {
public:
    VerifyCommand();

protected:
    QStringList positionals() const override;
    void addOptions(QCommandLineParser& parser) override;
    int execute(const QCommandLineParser& parser, const QStringList& positional) override;
};

// Counts the records of a campaign by category and by the finder's verdict.
class InfoCommand : public Command {
public:
    InfoCommand();

protected:
    QStringList positionals() const override;
    int execute(const QCommandLineParser& parser, const QStringList& positional) override;
};

// A whole number of at least 1 from an option, or -1 with the usage message set.
int positiveOption(const QCommandLineParser& parser, const QString& name, int fallback, QString* problem);

} // namespace cli
