#pragma once

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// While it lives, answers the next modal dialog of type Dialog from inside that dialog's own
// event loop, so that no test waits on a dialog that nobody closes.
template <typename Dialog>
class ModalAnswer
{
public:
    explicit ModalAnswer(std::function<void(Dialog *)> answer)
    {
        QObject::connect(&mTimer, &QTimer::timeout, [this, answer] {
            if (auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget())) {
                mTimer.stop();
                mAnswered = true;
                answer(dialog);
            }
        });
        mTimer.start(5);
    }

    bool answered() const { return mAnswered; }

private:
    QTimer mTimer;
    bool mAnswered = false;
};

// An empty settings store of the test's own, in place of the user's.
class TestSettingsStore
{
public:
    TestSettingsStore()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, mDir.path());
    }

    // The store as the window sees it.
    std::unique_ptr<QSettings> open() const
    {
        return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                           QStringLiteral("Helvorn"), QStringLiteral("Vexamo"));
    }
    QString fileName() const { return open()->fileName(); }

private:
    QTemporaryDir mDir;
};
