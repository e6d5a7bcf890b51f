#pragma once

#include "FetchEngine.h"

// The finder's home page: the page a browser ends on for http://DOMAIN/, after the redirections
// (at most kHomeRedirects, http and https only, to any host) and one <meta http-equiv="refresh">.
constexpr int kHomeRedirects = 10;

// Queues the fetch; done gets the final answer (its finalUrl is where the page ended). Returns the
// first request's ticket, for FetchEngine::cancel() while it has not started.
quint64 fetchHomePage(FetchEngine& engine, const QString& domain, FetchEngine::Done done);

// Whether a page fetched for the domain ended at another address than the domain's own root.
bool endedElsewhere(const QString& domain, const QString& finalUrl);
