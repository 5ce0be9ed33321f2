// The window's update flow against a local HTTPS release service: what each
// check's outcome says and where, the release notes' language and tidying,
// the install question, the download's progress in the export column's foot,
// and the two ends of an installation (the quit path, with the process end
// replaced, and a failure that keeps the program running).
#include "window_support.h"

#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTcpServer>
#include <QTemporaryDir>

#include "settings/i18n.h"
#include "settings/settings.h"
#include "ui/app/overlays.h"
#include "ui/app/prefs_dialog.h"
#include "ui/app/settings_column.h"
#include "ui/widgets/shared_widgets.h"
#include "update/tls_server.h"

using namespace app_test;
using morvane::i18n::t;
namespace ui = morvane::ui;
namespace upd = morvane::update;
namespace settings = morvane::settings;

namespace {

const QByteArray LATEST = "/repos/o/r/releases/latest";

// A release record of the service: tag, notes and a zip asset at `zip_url`.
QByteArray release_json(const QString& tag, const QString& notes, const QString& zip_url) {
    QJsonObject o;
    o[QStringLiteral("tag_name")] = tag;
    o[QStringLiteral("body")] = notes;
    QJsonObject asset;
    asset[QStringLiteral("name")] = QStringLiteral("Morvane.zip");
    asset[QStringLiteral("browser_download_url")] = zip_url;
    asset[QStringLiteral("url")] = zip_url;  // the address a service with a token downloads from
    o[QStringLiteral("assets")] = QJsonArray{asset};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

class UpdateFlowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        settings::set("language", "en");
        settings::set("update_checked_at", 0);
        server = std::make_unique<testserver::Server>();
        flow = &w->updates();
        flow->hooks.service = [this] {
            upd::Service s = testserver::service(*server, QStringLiteral("3.7"), QStringLiteral("o/r"));
            s.token = token;
            return s;
        };
        flow->hooks.end_process = [this](int code) { ends << code; };
        QObject::connect(flow, &ui::UpdateFlow::footProgress, flow, [this](bool shown, int pct, const QString& label) {
            foot << Foot{shown, pct, label};
        });
    }
    void TearDown() override {
        WindowTest::TearDown();
        server.reset();
        settings::set("language", "auto");
    }

    void serve(const QString& tag, const QString& notes = {}) {
        server->route(LATEST, {200, release_json(tag, notes, server->url(QStringLiteral("/Morvane.zip")))});
    }
    bool wait_idle() {
        return fixtures::wait_until([this] { return !flow->busy(); });
    }
    QLabel* toast() { return w->overlays().toast_label(); }
    int api_requests() const {
        int n = 0;
        for (const auto& r : server->requests()) n += r.path == LATEST;
        return n;
    }

    struct Foot {
        bool shown;
        int pct;
        QString label;
    };

    std::unique_ptr<testserver::Server> server;
    ui::UpdateFlow* flow = nullptr;
    QString token;
    AlertRecorder alerts{false};  // alerts.answer: the answer to a question
    QList<int> ends;
    QList<Foot> foot;
};

// ---- Checks ---------------------------------------------------------------------------

TEST_F(UpdateFlowTest, SecondManualCheckWhileTheFirstRunsDoesNothing) {
    serve(QStringLiteral("v3.7"));
    flow->check_update(true);
    // The check time is recorded at once, before any answer.
    EXPECT_GT(settings::get_number("update_checked_at", 0), 0.0);
    EXPECT_TRUE(flow->busy());
    EXPECT_EQ(toast()->text(), t("prefs.asking"));
    flow->check_update(true);
    ASSERT_TRUE(wait_idle());
    QCoreApplication::processEvents();
    EXPECT_EQ(api_requests(), 1);
    EXPECT_TRUE(alerts.texts.isEmpty());
    EXPECT_EQ(toast()->text(), t("dyn.up_to_date", {{"ver", "3.7"}}));
    // Once the first has answered, a check runs again.
    flow->check_update(true);
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(api_requests(), 2);
}

// Each outcome of a check goes to the updates page's label; only a manual
// check also speaks when all is well, by toast. A failure is said once: on
// the open page, never again in a dialog over it.
TEST_F(UpdateFlowTest, OutcomeGoesToTheLabelAndOnlyAManualCheckSpeaks) {
    struct Case {
        const char* what;
        bool manual;
        testserver::Reply reply;
        bool failed;
    };
    const Case cases[] = {
        {"automatic, nothing newer", false, {200, R"({"tag_name": "v3.7", "assets": []})"}, false},
        {"manual, nothing newer", true, {200, R"({"tag_name": "v3.7", "assets": []})"}, false},
        {"automatic, service error", false, {500, "{}"}, true},
        {"manual, service error", true, {500, "{}"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server->route(LATEST, c.reply);
        alerts.clear();
        w->overlays().toast_label()->hide();
        QString label_text, toast_text;
        bool toast_shown = false;
        flow->hooks.run_prefs = [&](ui::PrefsDialog& d) {
            ASSERT_EQ(flow->update_label(), d.update_label());
            flow->check_update(c.manual);
            ASSERT_TRUE(wait_idle());
            label_text = d.update_label()->text();
            toast_shown = toast()->isVisible();
            toast_text = toast()->text();
        };
        w->show_prefs(QStringLiteral("update"));
        EXPECT_EQ(flow->update_label(), nullptr);  // gone with its dialog
        if (c.failed) {
            EXPECT_TRUE(label_text.startsWith(t("dyn.check_failed", {{"err", ""}}))) << label_text.toStdString();
            EXPECT_GT(label_text.size(), t("dyn.check_failed", {{"err", ""}}).size());
            EXPECT_TRUE(alerts.texts.isEmpty()) << alerts.texts.join(u'|').toStdString();
            if (c.manual) {
                EXPECT_EQ(toast_text, t("prefs.asking"));
            }
        } else {
            EXPECT_EQ(label_text, t("dyn.up_to_date", {{"ver", "3.7"}}));
            EXPECT_TRUE(alerts.texts.isEmpty());
            EXPECT_EQ(toast_shown, c.manual);
            if (c.manual) {
                EXPECT_EQ(toast_text, label_text);
            }
        }
        if (!c.manual) {
            EXPECT_FALSE(toast_shown);
        }
    }
}

// A manual check from the menu (no preferences open) that cannot reach the
// service says so once, in a dialog, in the interface language; an automatic
// one says nothing.
TEST_F(UpdateFlowTest, UnreachableServiceIsSaidOnceInTheInterfaceLanguage) {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    flow->hooks.service = [this, port] {
        upd::Service s = testserver::service(*server, QStringLiteral("3.7"), QStringLiteral("o/r"));
        s.base = QStringLiteral("https://127.0.0.1:%1").arg(port);
        return s;
    };
    for (const bool manual : {false, true}) {
        SCOPED_TRACE(manual ? "manual" : "automatic");
        alerts.clear();
        flow->check_update(manual);
        ASSERT_TRUE(wait_idle());
        QCoreApplication::processEvents();
        if (!manual) {
            EXPECT_TRUE(alerts.texts.isEmpty());
            continue;
        }
        ASSERT_EQ(alerts.texts.size(), 1);
        EXPECT_EQ(alerts.texts[0], t("dyn.check_failed", {{"err", t("upd.unreachable")}}));
        EXPECT_FALSE(alerts.texts[0].contains(QStringLiteral("refused"), Qt::CaseInsensitive));
    }
}

// ---- Release notes -------------------------------------------------------------------

TEST(ReleaseNotes, PickLanguage) {
    struct Case {
        const char* what;
        const char* notes;
        const char* en;
        const char* vi;
    };
    const Case cases[] = {
        {"two parts", "Bản mới\n---\nNew", "New", "Bản mới"},
        {"rule with spaces and more hyphens", "  Bản mới \n  ------  \n New ", "New", "Bản mới"},
        {"a third part is ignored", "A\n---\nB\n---\nC", "B", "A"},
        {"empty pieces dropped", "\n---\nA\n---\n\n---\nB\n", "B", "A"},
        {"one part only", "  Only one  ", "Only one", "Only one"},
        {"two hyphens are no rule", "A\n--\nB", "A\n--\nB", "A\n--\nB"},
        {"a rule with a word is no rule", "A\n--- x\nB", "A\n--- x\nB", "A\n--- x\nB"},
        {"windows line ends", "A\r\n---\r\nB", "B", "A"},
        {"empty", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ui::_pick_lang(QString::fromUtf8(c.notes), true), QString::fromUtf8(c.en));
        EXPECT_EQ(ui::_pick_lang(QString::fromUtf8(c.notes), false), QString::fromUtf8(c.vi));
    }
}

TEST(ReleaseNotes, Bulleted) {
    struct Case {
        const char* what;
        const char* notes;
        const char* out;
    };
    const Case cases[] = {
        {"hyphen, space, word", "- fixes", "•  fixes"},
        {"hyphen glued to a word stays", "-fixes", "-fixes"},
        {"every list mark", "* a\n– b\n— c\n• d", "•  a\n•  b\n•  c\n•  d"},
        {"a mark alone", "-", "•  "},
        {"indented item, trailing space", "   -   spaced out   ", "•  spaced out"},
        {"three blank lines are one gap", "Head\n\n\n\n- a", "Head\n\n•  a"},
        {"blank lines of spaces count as blank", "Head\n  \n\t\n- a", "Head\n\n•  a"},
        {"leading and trailing blanks go", "\n\n  Head\n- a\n\n\n", "Head\n•  a"},
        {"bold kept", "**New** things\n- **fast** now", "**New** things\n•  **fast** now"},
        {"numbers are not bullets", "1. one\n2) two", "1. one\n2) two"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ui::_bulleted(QString::fromUtf8(c.notes)), QString::fromUtf8(c.out));
    }
}

// This copy cannot replace itself (every Linux run): a newer release shows
// its notes in the language the settings ask for now, bulleted, then the
// manual-update sentence, in a one-button dialog.
TEST_F(UpdateFlowTest, NewerReleaseOnACopyThatCannotUpdateItself) {
    ASSERT_FALSE(upd::enabled());
    const QString two = QStringLiteral("Có gì mới\n- sửa lỗi\n\n---\n\nWhat's new\n- fixes");
    struct Case {
        const char* what;
        const char* lang;
        QString notes;
        QString shown;
    };
    const Case cases[] = {
        {"English wanted", "en", two, QStringLiteral("What's new\n•  fixes")},
        {"Vietnamese wanted", "vi", two, QStringLiteral("Có gì mới\n•  sửa lỗi")},
        {"no notes: the fallback, bulleted", "en", QString(), ui::_bulleted(t("dyn.update_note"))},
        {"blank notes: the fallback", "vi", QStringLiteral(" \n\n "), ui::_bulleted(t("dyn.update_note"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings::set("language", c.lang);
        serve(QStringLiteral("v3.8"), c.notes);
        alerts.clear();
        flow->check_update(true);
        ASSERT_TRUE(wait_idle());
        ASSERT_EQ(alerts.texts.size(), 1);
        EXPECT_FALSE(alerts.asks[0]);
        EXPECT_EQ(alerts.texts[0], t("dyn.update_body", {{"ver", "3.8"}, {"now", "3.7"}}) + c.shown +
                                       QStringLiteral("\n\n") + upd::manual_hint());
    }
    EXPECT_TRUE(foot.isEmpty());
}

// ---- The install question and the download ---------------------------------------------

TEST_F(UpdateFlowTest, NoChangesNothingAndTheNextDueCheckAsksAgain) {
    flow->hooks.enabled = [] { return true; };
    serve(QStringLiteral("v3.8"), QStringLiteral("- faster"));
    alerts.answer = false;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        settings::set("update_checked_at", 0);  // due
        ASSERT_TRUE(upd::check_due());
        flow->check_update(false);
        ASSERT_TRUE(wait_idle());
        ASSERT_EQ(alerts.texts.size(), round + 1);
        EXPECT_TRUE(alerts.asks.back());
        EXPECT_EQ(alerts.texts.back(), t("dyn.update_body", {{"ver", "3.8"}, {"now", "3.7"}}) +
                                           QStringLiteral("•  faster") + t("dlg.install_now"));
    }
    // A download would be a job of its own: once none runs, everything any
    // job sent has been delivered.
    ASSERT_TRUE(settle_jobs());
    EXPECT_TRUE(foot.isEmpty());
    EXPECT_EQ(server->requests().size(), 2u);  // the two checks; nothing downloaded
    EXPECT_TRUE(w->isVisible());
}

// Yes downloads through the installer; the bar follows the download, or stays
// at 0 when the size is not announced; a finished install hides the bar, says
// so, and quits: other windows first, then the main window, then the forced
// end with status 0.
class DownloadTest : public UpdateFlowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DownloadTest, ProgressThenTheQuitPath) {
    const bool announced = GetParam();
    QTemporaryDir dir;
    flow->hooks.enabled = [] { return true; };
    flow->hooks.installer = [&](const upd::Service& svc, const QString& url, const upd::Progress& progress,
                                const upd::CancelTest& cancel, const QString& sha) {
        upd::download(svc, url, dir.filePath(QStringLiteral("update.zip")), progress, cancel, sha);
    };
    serve(QStringLiteral("v3.8"), QStringLiteral("- faster"));
    testserver::Reply zip{200, QByteArray(3 * upd::READ_SIZE + 1000, 'z')};
    zip.content_length = announced;
    server->route("/Morvane.zip", zip);
    auto* other = new QDialog;  // a second top-level window, as the preferences would be
    other->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QDialog> other_alive(other);
    other->show();
    alerts.answer = true;
    // The export column's bar is shown while the download runs.
    bool saw_bar_shown = false;
    QObject::connect(flow, &ui::UpdateFlow::footProgress, flow, [&](bool shown, int pct, const QString&) {
        ui::ThanhChay* bar = w->settings_column().foot_bar;
        if (shown) saw_bar_shown = bar->isVisible() && bar->value() == pct;
    });
    flow->check_update(true);
    ASSERT_TRUE(fixtures::wait_until([&] { return !foot.isEmpty() && !foot.last().shown; }));
    ASSERT_GE(foot.size(), 2);
    EXPECT_EQ(foot.first().pct, 0);
    EXPECT_EQ(foot.first().label, t("prefs.downloading"));
    int last = 0;
    EXPECT_TRUE(saw_bar_shown);
    for (qsizetype i = 0; i + 1 < foot.size(); ++i) {
        EXPECT_TRUE(foot[i].shown);
        EXPECT_GE(foot[i].pct, last);
        last = foot[i].pct;
        if (!announced) {
            EXPECT_EQ(foot[i].pct, 0) << i;
        }
    }
    if (announced) {
        EXPECT_EQ(last, 100);
    }
    EXPECT_EQ(foot.last().label, t("prefs.updated"));
    EXPECT_EQ(toast()->text(), t("prefs.updated"));
    ui::ThanhChay* bar = w->settings_column().foot_bar;
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(bar->value(), announced ? 100 : 0);
    ASSERT_EQ(alerts.texts.size(), 1);
    EXPECT_TRUE(alerts.asks[0]);
    EXPECT_TRUE(w->isVisible());
    // 700 ms later the quit; 400 ms after that the forced end.
    ASSERT_TRUE(fixtures::wait_until([&] { return !ends.isEmpty(); }, 20000));
    EXPECT_EQ(ends, QList<int>{0});
    EXPECT_TRUE(other_alive.isNull() || !other_alive->isVisible());
    EXPECT_FALSE(w->isVisible());
    // A second report of the install, had one come, has been delivered, and
    // the quit and the forced end it would have armed have fallen due.
    ASSERT_TRUE(settle_jobs());
    fixtures::pass_timers({ui::UpdateFlow::QUIT_AFTER_MS, ui::UpdateFlow::HARD_END_MS});
    EXPECT_EQ(ends.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Size, DownloadTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Announced" : "NotAnnounced"; });

// A failed installation leaves the program running and says why, in the
// dialog; the bar is hidden and its label cleared. The service's access token
// never reaches the text, even when a failure carries it.
TEST_F(UpdateFlowTest, FailedInstallKeepsTheProgramRunning) {
    token = QStringLiteral("tok-7f3a9c-secret");
    struct Case {
        const char* what;
        upd::UpdateInstall::Installer installer;  // empty: the real one
        QString reason;                           // the text the dialog must carry after the blank line
    };
    const Case cases[] = {
        {"the real installer outside a bundle", {}, QString()},
        {"a failure that names the token",
         [this](const upd::Service&, const QString&, const upd::Progress& p, const upd::CancelTest&, const QString&) {
             p(10, 100);
             throw upd::UpdateError(QStringLiteral("giải nén hỏng: ") + token);
         },
         QStringLiteral("giải nén hỏng: ***")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        foot.clear();
        alerts.clear();
        flow->hooks.enabled = [] { return true; };
        flow->hooks.installer = c.installer;
        serve(QStringLiteral("v3.8"));
        alerts.answer = true;
        flow->check_update(true);
        ASSERT_TRUE(fixtures::wait_until([&] { return alerts.texts.size() == 2; }));
        EXPECT_TRUE(alerts.asks[0]);
        const QString head = t("dyn.update_failed", {{"msg", ""}});
        EXPECT_TRUE(alerts.texts[1].startsWith(head)) << alerts.texts[1].toStdString();
        EXPECT_FALSE(alerts.asks[1]);
        const QString reason = alerts.texts[1].mid(head.size());
        if (!c.reason.isEmpty())
            EXPECT_EQ(reason, c.reason);
        else
            EXPECT_TRUE(reason.contains(QStringLiteral(".app"))) << reason.toStdString();
        for (const QString& a : alerts.texts) EXPECT_FALSE(a.contains(token));
        ASSERT_FALSE(foot.isEmpty());
        EXPECT_FALSE(foot.last().shown);
        EXPECT_EQ(foot.last().label, QString());
        EXPECT_FALSE(w->settings_column().foot_bar->isVisible());
        // Nothing quits: once the install has ended and what it sent has been
        // delivered, the quit and the forced end of a finished install would
        // have fallen due.
        ASSERT_TRUE(settle_jobs());
        fixtures::pass_timers({ui::UpdateFlow::QUIT_AFTER_MS, ui::UpdateFlow::HARD_END_MS});
        EXPECT_TRUE(ends.isEmpty());
        EXPECT_TRUE(w->isVisible());
    }
}

}  // namespace

MORVANE_WIDGETS_TEST_MAIN
