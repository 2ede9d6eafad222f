// Sixteen asynchronous connections on sixteen workers: verbs and closes
// queued on all of them, half of the workers held at a gate while their
// players shut down, cancels on the idle workers of the others. The held
// ones report nothing and let go of everything; the others report every
// verb exactly once, and a cancel rolls back the transaction left open.
#include "tests/storage/sql/SQLConnectionTestSupport.h"

#include <filesystem>
#include <string>
#include <vector>

namespace sql_connection_test {

class SQLConnectionThreadsTest : public SQLConnectionFixture {};

TEST_F(SQLConnectionThreadsTest, SixteenWorkersWithCancelsClosesAndAShutDownInTheMiddle)
{
    constexpr size_t kConnections = 16;
    std::vector<TestSQLConnection*> connections;
    std::vector<std::string> paths;
    std::vector<std::unique_ptr<TestResponder>> responders;
    for (size_t i = 0; i < kConnections; ++i) {
        paths.push_back(folder.file("worker" + std::to_string(i) + ".db"));
        connections.push_back(newConnection());
        responders.push_back(std::make_unique<TestResponder>("r" + std::to_string(i)));
        std::string mode = "create";
        ASSERT_EQ(0, connections[i]->internalOpenAsync(fileReference(paths[i]), &mode, nullptr, false, 1024, nullptr));
    }
    for (TestSQLConnection* connection : connections)
        ASSERT_TRUE(settle(connection, 1));
    std::vector<size_t> expected(kConnections);
    for (size_t i = 0; i < kConnections; ++i) {
        TestSQLConnection* connection = connections[i];
        connection->journal.clear();
        bool held = i % 2 == 1;
        if (held)
            connection->workManager(false)->holdWorker();
        TestResponder* responder = i % 3 == 0 ? responders[i].get() : nullptr;
        ASSERT_EQ(kSQLOk, connection->connectionDatabase()->exec("create table if not exists t(v)"));
        connection->internalBegin("begin immediate;", responder);
        connection->internalSetSavepoint("savepoint a;", responder);
        connection->internalReleaseSavepoint("release savepoint a;", responder);
        connection->internalAnalyze(nullptr, responder);
        expected[i] = 4;
        if (i % 4 == 2 || held) {
            connection->internalClose(responder);
            ++expected[i];
        }
    }
    // The players of the held workers shut down: their queued work is
    // abandoned and their handles closed, the open transactions rolled back.
    for (size_t i = 1; i < kConnections; i += 2) {
        hub.shutdownPlayer(&playerOf(i)->messages);
        hub.deleteFinishedClients(&playerOf(i)->messages);
    }
    for (size_t i = 0; i < kConnections; ++i) {
        SCOPED_TRACE(i);
        TestSQLConnection* connection = connections[i];
        if (i % 2 == 1) {
            EXPECT_TRUE(connection->journal.empty());
            EXPECT_EQ(0, connection->references);
            EXPECT_EQ(0, responders[i]->references);
            EXPECT_FALSE(std::filesystem::exists(paths[i] + "-journal"));
            continue;
        }
        ASSERT_TRUE(settle(connection, expected[i]));
        if (i % 4 == 0) {
            // On the idle worker, with the transaction of the first verb
            // still open (a cancel interrupts whatever verb runs, so it is
            // asked for once they are done).
            EXPECT_TRUE(connection->get_inTransaction());
            connection->internalCancel(i % 3 == 0 ? responders[i].get() : nullptr);
            ASSERT_TRUE(settle(connection, ++expected[i]));
        }
        EXPECT_EQ(expected[i], connection->journal.size());
        EXPECT_TRUE(connection->failures.empty()) << connection->failures[0].message;
        for (const std::string& delivery : connection->journal)
            EXPECT_NE(std::string::npos, delivery.find(i % 3 == 0 ? " to r" : " event")) << delivery;
        if (i % 4 == 0) {
            EXPECT_EQ(std::string("CANCEL") + (i % 3 == 0 ? " to r" + std::to_string(i) : " event"),
                      connection->journal.back());
            EXPECT_FALSE(connection->get_inTransaction()) << "the cancel rolled back";
        }
        if (i % 4 == 2) {
            EXPECT_FALSE(connection->get_connected());
        }
    }
}

}  // namespace sql_connection_test
