// The look at other processes through /proc, against a child process that holds the read end of a
// real pipe: found as its reader, seen to close it, asleep while it waits and busy while it works.

#include "linux/ProcessWatch.h"

#include <QElapsedTimer>
#include <QTest>
#include <chrono>
#include <csignal>
#include <functional>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace skrivo::platform;

namespace {

bool Eventually(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 5000) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The child: reads `data` to its end and closes it, then runs without rest until a byte comes on
// `control`, and ends.
[[noreturn]] void Child(int data, int control) {
    char buffer[64];
    while (read(data, buffer, sizeof buffer) > 0) {
    }
    close(data);
    pollfd stop{control, POLLIN, 0};
    while (poll(&stop, 1, 0) == 0) {
    }
    _exit(0);
}

} // namespace

class ProcessWatchTest : public QObject {
    Q_OBJECT
private slots:
    void ReaderOfAPipe() {
        int data[2];
        int control[2];
        QCOMPARE(pipe(data), 0);
        QCOMPARE(pipe(control), 0);
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            close(data[1]);
            close(control[1]);
            Child(data[0], control[0]);
        }
        close(data[0]);
        close(control[0]);
        const std::uint64_t inode = PipeInode(data[1]);
        QVERIFY(inode != 0);
        QCOMPARE(PipeInode(-1), std::uint64_t{0});

        // Found past the processes named first, though we hold the other end.
        const auto holder =
            FindPipeReader(inode, {getpid(), 1}, std::chrono::steady_clock::now() + 2s);
        QVERIFY(holder.has_value());
        QCOMPARE(holder->pid, child);
        QVERIFY(HoldsPipe(*holder, inode));
        // Named first, it is found at once.
        QCOMPARE(FindPipeReader(inode, {child}, std::chrono::steady_clock::now())->pid, child);

        // Waiting for the text: asleep, and not running at all.
        QVERIFY(Eventually([&] { return !LookAtProcess(child).runnable; }));
        const ProcessActivity asleep = LookAtProcess(child);
        QVERIFY(asleep.seen);
        std::this_thread::sleep_for(30ms);
        const ProcessActivity later = LookAtProcess(child);
        QVERIFY(!later.runnable);
        QCOMPARE(later.activity, asleep.activity);

        // The end of the text: it closes its end and works.
        QVERIFY(write(data[1], "text", 4) == 4);
        close(data[1]);
        QVERIFY(Eventually([&] { return !HoldsPipe(*holder, inode); }));
        const ProcessActivity working = LookAtProcess(child);
        std::this_thread::sleep_for(30ms);
        const ProcessActivity stillWorking = LookAtProcess(child);
        QVERIFY(stillWorking.runnable || stillWorking.activity != working.activity);
        QVERIFY(stillWorking.activity != asleep.activity);

        QVERIFY(write(control[1], "x", 1) == 1);
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        close(control[1]);
        QVERIFY(!LookAtProcess(child).seen);
    }

    // A pipe no other process holds has no reader to find.
    void NoReader() {
        int ends[2];
        QCOMPARE(pipe(ends), 0);
        QVERIFY(!FindPipeReader(PipeInode(ends[1]), {}, std::chrono::steady_clock::now() + 2s));
        close(ends[0]);
        close(ends[1]);
        QVERIFY(!FindPipeReader(0, {}, std::chrono::steady_clock::now() + 2s));
    }
};

QTEST_GUILESS_MAIN(ProcessWatchTest)
#include "ProcessWatchTest.moc"
