// A scripted RTMPT server in memory for the session's tests: every POST a
// session makes goes to the server's answer function (by host and path),
// which gives the response body and header text, or refuses the post. The
// server records each post. A response may be held at a gate: its reads
// wait until the test releases it (or the exchange is closed).
#pragma once

#include "net/rtmp/RtmptHttpRequest.h"

#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace rtmptest {

class ScriptedRtmptServer : public std::enable_shared_from_this<ScriptedRtmptServer> {
public:
    struct Post {
        std::string host;
        std::string path;
        int port = 0;
        std::string body;
        bool secure = false;
        std::string contentType;
        bool hasContentType = false;
        // The responses the session had queued when the post started.
        int queuedAtPost = 0;
    };
    struct Answer {
        bool accept = true;
        std::string body;
        std::string headerText;
        // Held: reads wait until release() (or close).
        bool held = false;
    };
    using AnswerFunction = std::function<Answer(const Post&)>;

    void setAnswers(AnswerFunction answers)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_answers = std::move(answers);
    }
    // What the session had queued when a post starts (set by the test).
    void setQueueProbe(std::function<int()> probe)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_probe = std::move(probe);
    }
    std::vector<Post> posts() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_posts;
    }
    std::vector<std::string> paths() const
    {
        std::vector<std::string> out;
        for (const Post& post : posts())
            out.push_back(post.host + " " + post.path);
        return out;
    }
    // Lets every held response go.
    void release()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        ++m_releases;
        m_changed.notify_all();
    }

    class Exchange final : public RtmptHttpRequest {
    public:
        explicit Exchange(std::shared_ptr<ScriptedRtmptServer> server)
            : m_server(std::move(server))
        {
        }
        bool post(const char* host, const char* path, int port, const void* body, int length, bool secure,
                  const char* contentType) override
        {
            Post post;
            post.host = host ? host : "";
            post.path = path ? path : "";
            post.port = port;
            if (body && length > 0)
                post.body.assign(static_cast<const char*>(body), static_cast<size_t>(length));
            post.secure = secure;
            post.hasContentType = contentType != nullptr;
            post.contentType = contentType ? contentType : "";
            Answer answer = m_server->answer(&post);
            std::lock_guard<std::mutex> hold(m_server->m_lock);
            m_closed = false;
            m_answer = std::move(answer);
            m_at = 0;
            m_readOnce = false;
            m_releaseMark = m_server->m_releases;
            return m_answer.accept;
        }
        int read(void* buffer, int size) override
        {
            std::unique_lock<std::mutex> hold(m_server->m_lock);
            if (m_answer.held)
                m_server->m_changed.wait(hold, [&] { return m_closed || m_server->m_releases != m_releaseMark; });
            m_readOnce = true;
            if (m_closed || !m_answer.accept || m_at >= m_answer.body.size())
                return -1;
            const size_t n = std::min(static_cast<size_t>(size), m_answer.body.size() - m_at);
            memcpy(buffer, m_answer.body.data() + m_at, n);
            m_at += n;
            return static_cast<int>(n);
        }
        const char* responseHeaderText() override
        {
            std::lock_guard<std::mutex> hold(m_server->m_lock);
            m_header = m_readOnce ? m_answer.headerText : "";
            return m_header.c_str();
        }
        void close() override
        {
            std::lock_guard<std::mutex> hold(m_server->m_lock);
            m_closed = true;
            m_server->m_changed.notify_all();
        }

    private:
        std::shared_ptr<ScriptedRtmptServer> m_server;
        Answer m_answer{false, {}, {}, false};
        size_t m_at = 0;
        bool m_closed = false;
        bool m_readOnce = false;
        int m_releaseMark = 0;
        std::string m_header;
    };

    std::unique_ptr<RtmptHttpRequest> newExchange() { return std::make_unique<Exchange>(shared_from_this()); }

private:
    Answer answer(Post* post)
    {
        AnswerFunction answers;
        std::function<int()> probe;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            answers = m_answers;
            probe = m_probe;
        }
        if (probe)
            post->queuedAtPost = probe();
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_posts.push_back(*post);
        }
        return answers ? answers(*post) : Answer{false, {}, {}, false};
    }

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    AnswerFunction m_answers;
    std::function<int()> m_probe;
    std::vector<Post> m_posts;
    int m_releases = 0;
};

}  // namespace rtmptest
