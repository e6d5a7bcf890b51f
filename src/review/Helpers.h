#pragma once

#include "TextRules.h"

#include <QString>

// Hands a URL or mail address to the desktop; the answer of the shell is not looked at.
bool BrowseURL(const QString& url);
