// The single-instance guard, switched on here although Linux runs without it:
// a first copy listens, a second one wakes it and steps aside, a stale entry
// left by a crashed copy is replaced, and a wake-up restores a minimised
// window.
#include "window_support.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include <QFileInfo>
#include <cstring>

#include "ui/app/startup.h"

using namespace app_test;
namespace ui = morvane::ui;

namespace {

// A name of this process alone, so parallel test runs do not meet.
QString unique_name(const char* tag) {
    return QStringLiteral("morvane-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(QLatin1String(tag));
}

}  // namespace

TEST(SingleInstance, NamesOfThisBuild) {
    EXPECT_EQ(ui::server_name(), QStringLiteral("Morvane-external-mot-ban"));
    EXPECT_EQ(ui::app_user_model_id(), QStringLiteral("Corvath.Morvane.external"));
    const ui::StartupPlatform here = ui::StartupPlatform::native();
    EXPECT_FALSE(here.windows);  // the guard is off on Linux
    EXPECT_FALSE(ui::set_app_user_model_id(QStringLiteral("x")));
}

TEST(SingleInstance, FirstCopyListensSecondCopyStepsAside) {
    const QString name = unique_name("pair");
    QObject first_owner, second_owner;
    QLocalServer* first = ui::_mot_ban(&first_owner, name);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isListening());
    EXPECT_EQ(first->parent(), &first_owner);
    EXPECT_EQ(ui::_mot_ban(&second_owner, name), nullptr);
    EXPECT_TRUE(second_owner.children().isEmpty());  // no server made by the second copy
    // A third launch finds the first copy still there.
    EXPECT_EQ(ui::_mot_ban(&second_owner, name), nullptr);
}

TEST(SingleInstance, SecondCopySendsLenAndDisconnects) {
    const QString name = unique_name("len");
    QLocalServer listener;
    ASSERT_TRUE(listener.listen(name));
    QObject owner;
    EXPECT_EQ(ui::_mot_ban(&owner, name), nullptr);
    ASSERT_TRUE(listener.waitForNewConnection(5000));
    QLocalSocket* c = listener.nextPendingConnection();
    ASSERT_NE(c, nullptr);
    QByteArray got;
    while (got.size() < 3 && (c->bytesAvailable() > 0 || c->waitForReadyRead(5000))) got += c->readAll();
    EXPECT_EQ(got, QByteArray("len"));
    EXPECT_TRUE(c->state() == QLocalSocket::UnconnectedState || c->waitForDisconnected(5000));
}

TEST(SingleInstance, StaleEntryOfACrashedCopyIsReplaced) {
    const QString name = unique_name("stale");
    const QByteArray path = QDir(QDir::tempPath()).filePath(name).toLocal8Bit();
    // A socket file nobody listens on, as a killed copy leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(size_t(path.size()), sizeof(addr.sun_path));
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(QString::fromLocal8Bit(path)));

    QObject owner;
    QLocalServer* server = ui::_mot_ban(&owner, name);
    ASSERT_NE(server, nullptr);
    EXPECT_TRUE(server->isListening()) << server->errorString().toStdString();
    // And it can be reached by the next copy.
    QObject later;
    EXPECT_EQ(ui::_mot_ban(&later, name), nullptr);
}

TEST_F(WindowTest, ASecondLaunchRestoresAndRaisesTheFirstWindow) {
    const QString name = unique_name("raise");
    QObject owner;
    QLocalServer* server = ui::_mot_ban(&owner, name);
    ASSERT_NE(server, nullptr);
    ui::_nghe_ban_khac(w.get(), server);
    int connections = 0;
    QObject::connect(server, &QLocalServer::newConnection, [&] { ++connections; });

    w->showMinimized();
    QCoreApplication::processEvents();
    ASSERT_TRUE(w->isMinimized());
    QObject second;
    EXPECT_EQ(ui::_mot_ban(&second, name), nullptr);
    EXPECT_TRUE(fixtures::wait_until([&] { return connections > 0 && !w->isMinimized(); }, 10000));
    EXPECT_FALSE(w->isMinimized());
    EXPECT_TRUE(w->isVisible());
    // The connection was taken and dropped unread.
    EXPECT_FALSE(server->hasPendingConnections());
    // Without a server nothing is connected and nothing breaks.
    ui::_nghe_ban_khac(w.get(), nullptr);
}

MORVANE_WIDGETS_TEST_MAIN
