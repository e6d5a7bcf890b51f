#pragma once

#include <QString>

#include <functional>

namespace campaign {

// What a campaign file on disk can be used for.
struct Inspection {
    enum class Verdict {
        Usable,     // opens as a campaign
        Missing,    // no file: opening creates it
        Damaged,    // its content is at fault: no database, a broken one, a campaign name taken
                    // by something that is not what the campaign needs (a view called links), or
                    // program code (a trigger or a view), which a file of data never holds
        Unreadable, // its access is at fault (permissions, locks, the disk): the content may be fine
    };
    Verdict verdict = Verdict::Usable;
    QString reason; // for the user, naming the file; empty when usable or missing
};

// Looks at a campaign file without changing what it holds.
Inspection inspectCampaign(const QString& path);

// What Open says of a campaign file that may not be opened, empty for one that may (or is missing).
// The window's Open and every command of vantorel-cli ask this before they touch the file.
QString refusalToOpen(const QString& path);

// The text a damaged campaign file is told by: this followed by its path.
QString damagedCampaignText();

QString damagedWorkingCopyPath();
// Told once, when New Campaign has set a damaged working copy aside.
QString workingCopySetAsideNotice();

struct Healing {
    bool setAside = false; // the damaged file now lies at damagedWorkingCopyPath()
    QString error;         // why a damaged file could not be moved; empty otherwise
};

// A working copy that cannot serve as a campaign would refuse every New Campaign and every start;
// it is moved aside (replacing an older one) so that a fresh one can be created, and never deleted.
// release() runs before the move so that no connection keeps the file.
Healing healWorkingCopy(const QString& path, const std::function<void()>& release);

} // namespace campaign
