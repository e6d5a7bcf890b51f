/*
 * Passes a URL to the platform's shellOpen and always returns true.
 */
#include "Helpers.h"

#include "platform/Platform.h"

bool BrowseURL(const QString& url) {
    platform::Ui::instance().shellOpen(url);
    return true;
}
