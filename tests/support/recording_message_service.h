#pragma once
// A message service for tests: records every box shown and answers from a
// script, or with the style's default button once the script is used up.
//
//     RecordingMessageService messages;       // installed while it lives
//     messages.answers = {IDNO};
//     ... code under test ...
//     ASSERT_EQ(messages.shown.size(), 1u);
//     EXPECT_EQ(messages.shown[0].text, "...");

#include <deque>
#include <string>
#include <vector>

#include "platform/message_service.h"
#include "platform/services.h"

class RecordingMessageService : public MessageService {
public:
    RecordingMessageService() : m_previous(Services<MessageService>::get())
    {
        Services<MessageService>::install(this);
    }
    ~RecordingMessageService() override { Services<MessageService>::install(m_previous); }
    RecordingMessageService(const RecordingMessageService&) = delete;
    RecordingMessageService& operator=(const RecordingMessageService&) = delete;

    int show(const MessageRequest& request) override
    {
        shown.push_back(request);
        if (!answers.empty()) {
            int answer = answers.front();
            answers.pop_front();
            return answer;
        }
        return defaultMessageButton(request.style);
    }

    // The text of the last box, or "" when none was shown.
    std::string lastText() const { return shown.empty() ? std::string() : shown.back().text; }

    std::vector<MessageRequest> shown;
    std::deque<int> answers;

private:
    MessageService* m_previous;
};
