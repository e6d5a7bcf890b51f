#pragma once

#include "CampaignFigures.h"

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace report {

// The report's charts, drawn with QPainter alone so that they need no window system: the command
// line draws them on Qt's offscreen platform.
// colourOf, when given, colours each bar by its label instead.
void drawBars(QPainter& p, const QRectF& area, const std::vector<Count>& bars, const QColor& colour,
              QColor (*colourOf)(const QString&) = nullptr);
void drawHistory(QPainter& p, const QRectF& area, const History& history);
// The colour of a verdict, the same in every chart of the report and the overview.
QColor verdictColour(const QString& verdict);

// Writes the campaign's report as a PDF: title, date, each section's figures as text and as a
// chart, and the lost links. Written whole or not at all; false with the reason otherwise.
// Needs a QGuiApplication (any platform, offscreen included).
bool writeReportPdf(const CampaignFigures& figures, const QString& path, QString* reason);

} // namespace report
