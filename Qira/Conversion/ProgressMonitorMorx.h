#pragma once
// The progress monitor of long document operations (opening, converting,
// searching): like ProgressMonitorBast, plus stage messages by number, and
// an aborted flag that Reset clears for the next run.
#include "Qira/Common/ThreadProgressMonitor.h"
#include "morx/Progress.h"

namespace Corvane::Qira {

class ProgressMonitorMorx : public ThreadProgressMonitor {
    Q_OBJECT
public:
    // kind: 0 opening, 1 converting, 2 searching, 3 recalculating.
    explicit ProgressMonitorMorx(int kind, QObject* parent = nullptr);
    ~ProgressMonitorMorx() override;

    // The operation enters the stage numbered message.
    void SetMessage(int message);

    void Reset();
    static QString GetStageName(int kind, int message);

    // The conversion library's view of this monitor: the same reports, and
    // its stage messages go to SetMessage.
    Morx::ProgressMonitor* GetMorxMonitor() { return &relay; }

public slots:
    void OnProcessAbort();

private:
    class Relay : public Morx::ProgressMonitor {
    public:
        explicit Relay(ProgressMonitorMorx& owner) : owner(owner) {}
        bool Attach(std::int64_t& first, std::int64_t& last) override { return owner.Attach(first, last); }
        void SetProgress(std::int64_t value) override { owner.SetProgress(value); }
        void Detach() override { owner.Detach(); }
        bool IsAborted() override { return owner.IsAborted(); }
        void SetMessage(int messageId) override { owner.SetMessage(messageId); }

    private:
        ProgressMonitorMorx& owner;
    };

    int kind;
    Relay relay{*this};
};

}  // namespace Corvane::Qira
