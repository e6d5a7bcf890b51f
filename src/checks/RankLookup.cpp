#include "RankLookup.h"

#include "RunInterrupt.h"
#include "db/SQLiteTable.h"

#include <QEventLoop>
#include <QTimer>
#include <QXmlStreamReader>

#include <limits>

namespace {

// How many records a read of the campaign takes ahead of the requests.
constexpr int kReadAhead = 64;

const QString kReadError = QStringLiteral("Error reading from Database - please contact tech support.\r\n");
const QString kWriteError = QStringLiteral("Error writing to Database - please contact tech support.\r\n");
const QString kParseError =
    QStringLiteral("Error reading from Alexa Response - please contact tech support.\r\n");
const QString kRequestError = QStringLiteral(
    "Unable to connect to Alexa Free API - It may be down, or perhaps you are having problems with your "
    "Internet connection\r\nPlease check and try again later");

QString tooBigText() {
    return QStringLiteral("The answer is larger than %1 bytes").arg(kMaxRankingAnswer);
}

// The elements of a section that fill a value, in the order they are applied, with their attribute.
const struct {
    const char* element;
    const char* attribute;
} kRows[] = {{"LINKSIN", "NUM"}, {"POPULARITY", "TEXT"}, {"REACH", "RANK"},
             {"RANK", "DELTA"},  {"TITLE", "TEXT"},      {"SITE", "DESC"}};
constexpr int kRowCount = int(sizeof kRows / sizeof kRows[0]);

QString attribute(const QXmlStreamReader& r, const QLatin1String& name) {
    for (const QXmlStreamAttribute& a : r.attributes())
        if (a.qualifiedName() == name)
            return a.value().toString();
    return QString();
}

bool parse(QXmlStreamReader& r, RankingAnswer& a, QString& error) {
    r.setNamespaceProcessing(false);
    a = RankingAnswer();
    struct Found {
        bool has = false;
        QString value;
    } found[kRowCount];
    int depth = 0;
    bool root = false;
    while (!r.atEnd()) {
        const QXmlStreamReader::TokenType t = r.readNext();
        if (t == QXmlStreamReader::StartElement) {
            if (++depth > kMaxRankingDepth) {
                error = QStringLiteral("The answer is nested deeper than %1 levels").arg(kMaxRankingDepth);
                return false;
            }
            if (depth == 1) {
                // An HTML error page or a parked domain's page may well be XML; it is no answer.
                if (r.qualifiedName().compare(QLatin1String("ALEXA"), Qt::CaseInsensitive) != 0) {
                    error = QStringLiteral("The answer is not the ranking service's XML (its root element is <%1>)")
                                .arg(r.qualifiedName());
                    return false;
                }
                root = true;
            } else if (depth == 2) {
                for (Found& f : found)
                    f = Found();
            } else if (depth == 3) {
                const QStringView name = r.qualifiedName();
                for (int i = 0; i < kRowCount; ++i)
                    if (!found[i].has &&
                        name.compare(QLatin1String(kRows[i].element), Qt::CaseInsensitive) == 0) {
                        found[i].has = true;
                        found[i].value = attribute(r, QLatin1String(kRows[i].attribute));
                    }
            }
        } else if (t == QXmlStreamReader::EndElement) {
            if (depth == 2) {
                QString* values[kRowCount] = {&a.backlinks, &a.rank,        &a.reach,
                                              &a.delta,     &a.description, &a.description};
                for (int i = 0; i < kRowCount; ++i) {
                    if (!found[i].has)
                        continue;
                    if (i == 4 && !a.description.isEmpty())
                        continue; // TITLE only while the description is empty
                    *values[i] = found[i].value;
                }
            }
            --depth;
        }
    }
    if (r.hasError()) {
        error = QStringLiteral("%1 (line %2, column %3)")
                    .arg(r.errorString())
                    .arg(r.lineNumber())
                    .arg(r.columnNumber());
        return false;
    }
    if (!root) {
        error = QStringLiteral("The answer has no root element");
        return false;
    }
    return true;
}

// As the Part's conversion: leading blanks pass, anything else that is no 32-bit whole number fails.
bool wholeNumber(const QString& text, int& value) {
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    return ok && !text.isEmpty() && !text.back().isSpace();
}

} // namespace

bool parseRankingAnswer(const QByteArray& xml, RankingAnswer& answer, QString& error) {
    if (xml.size() > kMaxRankingAnswer) {
        error = tooBigText();
        return false;
    }
    QXmlStreamReader r(xml);
    return parse(r, answer, error);
}

bool parseRankingAnswer(const QString& xml, RankingAnswer& answer, QString& error) {
    if (xml.toUtf8().size() > kMaxRankingAnswer) {
        error = tooBigText();
        return false;
    }
    QXmlStreamReader r(xml);
    return parse(r, answer, error);
}

QString RankLookup::requestUrl(const QString& service, const QString& domain) {
    return service + QStringLiteral("/data?cli=10&dat=s&url=") + domain;
}

FetchSettings RankLookup::defaultSettings() {
    FetchSettings s;
    s.connections = 2; // one service: be gentle with it
    s.perHost = 2;
    s.silenceTimeoutMs = 900000;
    s.maxBody = kMaxRankingAnswer; // a bigger answer is not read anyway
    return s;
}

RankLookup::RankLookup(TSQLiteDatabase* db, QObject* parent) : QObject(parent), m_db(db) {
    m_writer = std::make_unique<BatchWriter<Rank>>(
        this, db, kWriteError, BatchWriter<Rank>::Prepare(),
        [](TSQLiteDatabase* d, const Rank& r) {
            d->RunStatement(QStringLiteral("UPDATE links SET Alexa=") + QString::number(r.rank) +
                                QStringLiteral(", Backlinks=") + QString::number(r.backlinks) +
                                QStringLiteral(",  Reach=?,  Delta=?, Description=? WHERE ID=?"),
                            {r.reach, r.delta, r.description, QVariant(r.id)});
        },
        [this](const BatchWriter<Rank>::Batch& batch) { written(batch); },
        [this] { return size_t(m_inFlight.size()); });
}

RankLookup::~RankLookup() {
    abort();
}

void RankLookup::countRecords() {
    const qint64 all = m_db->RunQuery(QStringLiteral("SELECT COUNT(*) AS id FROM links"))
                           ->FieldInteger(QStringLiteral("id"));
    m_checked = m_db->RunQuery(QStringLiteral("SELECT COUNT(*) AS id FROM links WHERE Alexa<>50000001"))
                    ->FieldInteger(QStringLiteral("id"));
    m_toBeChecked = all - m_checked;
}

void RankLookup::start() {
    abort();
    if (!m_engine)
        m_engine = new FetchEngine(m_settings, this);
    m_engine->setSettings(m_settings);
    resume();
}

void RankLookup::resume() {
    m_halted = false;
    m_failure.clear();
    m_running = true;
    m_exhausted = false;
    m_announced = false;
    m_cursor = std::numeric_limits<qint64>::min();
    m_queue.clear();
    ++m_phase;
    pump();
}

void RankLookup::stop() {
    if (!m_running)
        return;
    m_running = false;
    m_announced = false;
    ++m_phase;
    cancelNotStarted(*m_engine, m_inFlight);
    settle();
}

void RankLookup::abort() {
    if (m_engine)
        m_engine->abortAll();
    ++m_generation;
    ++m_phase;
    m_inFlight.clear();
    m_running = false;
    // A write under way ends before anyone else uses the connection: only the end of a run waits.
    m_writer->abort();
}

void RankLookup::dropRequests() {
    if (m_engine)
        m_engine->abortAll();
    for (auto it = m_inFlight.begin(); it != m_inFlight.end();)
        it = it.value() ? m_inFlight.erase(it) : std::next(it);
}

bool RankLookup::interrupt() {
    m_running = false;
    dropRequests();
    const bool failedBefore = m_writeFailed;
    m_writer->finish();
    const bool ok = failedBefore || !m_writeFailed;
    abort();
    return ok;
}

int RankLookup::requests() const {
    int n = 0;
    for (auto it = m_inFlight.cbegin(); it != m_inFlight.cend(); ++it)
        n += it.value() != 0;
    return n;
}

void RankLookup::pump() {
    if (!m_running)
        return settle();
    const int want = std::max(1, m_settings.connections);
    while (requests() < want) {
        if (m_queue.empty()) {
            // The next records are read ahead, so that the requests go on while a write holds the
            // connection.
            if (m_exhausted || m_writer->busy())
                break; // written() pumps when the connection is back
            std::unique_ptr<TSQLiteTable> rows;
            try {
                rows = m_db->RunQuery(
                    // A record whose ID is no number cannot be written back; it is passed over, not
                    // fetched forever.
                    QStringLiteral("SELECT ID,SourceDomain FROM links WHERE Alexa = 50000001 AND "
                                   "CAST(ID AS INTEGER) = ID AND ID > ? ORDER BY ID LIMIT ?"),
                    {QVariant(m_cursor), QVariant(kReadAhead)});
            } catch (const ESQLiteException& e) {
                // The ranks in hand are still written; the requests under way are not waited for.
                dropRequests();
                return halt(Outcome::ReadFailed, kReadError + e.message(), false);
            }
            if (rows->RowCount() == 0) {
                m_exhausted = true;
                break;
            }
            for (int r = 0; r < rows->RowCount(); ++r) {
                qint64 id = 0;
                usableId(rows->value(r, 0), &id);
                m_cursor = id;
                m_queue.push_back({id, rows->value(r, 1).toString()});
            }
        }
        const qint64 id = m_queue.front().first;
        const QString domain = m_queue.front().second;
        m_queue.pop_front();
        if (m_inFlight.contains(id))
            continue; // asked before a STOP, or its rank is still on its way to the campaign
        const quint64 generation = m_generation;
        m_inFlight.insert(id, 0);
        emit siteStarted(domain);
        m_inFlight[id] = m_engine->get(requestUrl(m_service, domain),
                                       [this, id, domain, generation](const FetchResult& result) {
                                           if (generation == m_generation)
                                               answered(id, domain, result);
                                       });
    }
    settle();
}

void RankLookup::answered(qint64 id, const QString& domain, const FetchResult& result) {
    m_inFlight.remove(id);
    // After the first failure the other answers under way are still written when they are
    // good; their failures are not told again.
    auto failed = [this](Outcome o, const QString& text, bool dropInFlight) {
        if (!m_halted)
            halt(o, text, dropInFlight);
        else
            settle();
    };
    if (!result.ok && !result.tooBig)
        return failed(Outcome::RequestFailed, kRequestError, false);
    // The service said it could not answer: the site stays to be looked up another time.
    if (result.ok && (result.status < 200 || result.status >= 300))
        return failed(Outcome::RequestFailed,
                      kRequestError + QStringLiteral("\r\nThe service answered with status %1").arg(result.status),
                      false);
    const QByteArray bytes = normaliseLineBreaks(result.body);
    m_lastAnswer = QString::fromUtf8(bytes);
    RankingAnswer a;
    QString error = tooBigText();
    if (result.tooBig || !parseRankingAnswer(bytes, a, error))
        return failed(Outcome::ParseFailed, kParseError + error, false);
    if (a.rank.isEmpty() || a.rank == QLatin1String("0"))
        a.rank = QStringLiteral("50000000");
    if (a.backlinks.isEmpty())
        a.backlinks = QStringLiteral("0");
    int rank = 0, backlinks = 0;
    if (!wholeNumber(a.rank, rank))
        return failed(Outcome::NotANumber, QStringLiteral("'%1' is not a valid integer value.").arg(a.rank),
                      false);
    if (!wholeNumber(a.backlinks, backlinks))
        return failed(Outcome::NotANumber,
                      QStringLiteral("'%1' is not a valid integer value.").arg(a.backlinks), false);
    // Answered: no longer cancellable, and in flight until it is written.
    m_inFlight.insert(id, 0);
    m_writer->add({id, domain, rank, backlinks, a.reach, a.delta, a.description});
    pump();
}

void RankLookup::written(const BatchWriter<Rank>::Batch& batch) {
    for (const Rank& r : batch.written) {
        m_inFlight.remove(r.id);
        ++m_checked;
        --m_toBeChecked;
        emit siteDone(r.domain);
    }
    if (!batch.failure.isEmpty()) {
        // A failed write is told even when the run halted already for another cause: the ranks it
        // held are not in the campaign, and the sites stay to be looked up.
        m_writeFailed = true;
        m_halted = false;
        return halt(Outcome::WriteFailed, batch.failure, true);
    }
    pump();
}

void RankLookup::halt(Outcome outcome, const QString& text, bool dropInFlight) {
    m_halted = true;
    m_haltOutcome = outcome;
    m_failure = text;
    m_running = false;
    m_announced = false;
    if (dropInFlight) {
        abort();
    } else {
        cancelNotStarted(*m_engine, m_inFlight);
    }
    settle();
}

void RankLookup::settle() {
    if (!m_inFlight.isEmpty() || m_announced)
        return;
    if (m_halted) {
        announce(m_haltOutcome);
    } else if (m_running && m_exhausted) {
        // Records without a rank value count as unchecked but are never selected.
        m_toBeChecked = 0;
        m_running = false;
        announce(Outcome::Finished);
    } else if (!m_running) {
        announce(Outcome::Stopped);
    }
}

void RankLookup::announce(Outcome outcome) {
    m_announced = true;
    QTimer::singleShot(0, this, [this, outcome, phase = m_phase] {
        if (phase == m_phase)
            emit finished(outcome);
    });
}

RankLookup::Outcome RankLookup::run(TSQLiteDatabase* db, const QString& service,
                                    const FetchSettings& settings, const Progress& progress, qint64* checked,
                                    QString* message) {
    RankLookup r(db);
    r.setService(service);
    r.setSettings(settings);
    try {
        r.countRecords();
    } catch (const ESQLiteException& e) {
        if (message)
            *message = kReadError + e.message();
        return Outcome::ReadFailed;
    }
    QEventLoop loop;
    Outcome outcome = Outcome::Finished;
    // The ranks in hand are written; what is in flight is dropped and stays to be looked up.
    RunInterrupt::connectStop(&r, [&] {
        outcome = r.interrupt() ? Outcome::Stopped : Outcome::WriteFailed;
        loop.quit();
    });
    QObject::connect(&r, &RankLookup::siteDone, &r, [&](const QString& domain) {
        if (progress)
            progress(domain, r.checked(), r.toBeChecked());
    });
    QObject::connect(&r, &RankLookup::finished, &r, [&](Outcome o) {
        outcome = o;
        loop.quit();
    });
    r.start();
    loop.exec();
    if (checked)
        *checked = r.checked();
    if (message)
        *message = r.failure();
    return outcome;
}
