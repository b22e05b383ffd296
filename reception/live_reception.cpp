/*
 * Owns a thread and a ReceptionWorker moved onto it, and reaches the worker only through queued
 * calls, so each worker method runs on that thread. The worker's signals are re-emitted by this
 * object; since they cross threads they arrive queued on this object's thread. running_ is set by
 * the start calls and cleared only when the worker reports stopped, so a start while a reception
 * runs, or before its stop has arrived, is ignored.
 */
#include "reception/live_reception.h"

#include <QMetaObject>
#include <QThread>
#include <limits>

#include "reception/reception_worker.h"

namespace korvatelis {

LiveReception::LiveReception(QObject* parent)
    : QObject(parent), thread_(new QThread(this)), worker_(new ReceptionWorker) {
  // Registration lets LiveStatus travel in the queued statusChanged signal.
  qRegisterMetaType<korvatelis::LiveStatus>();
  thread_->setObjectName("reception");
  worker_->moveToThread(thread_);
  connect(worker_, &ReceptionWorker::started, this, &LiveReception::started);
  connect(worker_, &ReceptionWorker::waterfallRows, this, &LiveReception::waterfallRows);
  connect(worker_, &ReceptionWorker::statusChanged, this, &LiveReception::statusChanged);
  connect(worker_, &ReceptionWorker::groupRead, this, &LiveReception::groupRead);
  connect(worker_, &ReceptionWorker::lineRecovered, this, &LiveReception::lineRecovered);
  connect(worker_, &ReceptionWorker::recordingKept, this, &LiveReception::recordingKept);
  // Runs on this object's thread, so running_ is only touched there.
  connect(worker_, &ReceptionWorker::stopped, this, [this](const QString& error) {
    running_ = false;
    emit stopped(error);
  });
  thread_->start();
}

LiveReception::~LiveReception() {
  // The sound input must be closed in the thread that opened it.
  QMetaObject::invokeMethod(worker_, [worker = worker_] { worker->Stop(); }, Qt::BlockingQueuedConnection);
  thread_->quit();
  thread_->wait();
  delete worker_;
}

void LiveReception::StartDevice(const QAudioDevice& device) {
  if (running_) return;
  running_ = true;
  QMetaObject::invokeMethod(worker_, [worker = worker_, device] { worker->StartDevice(device); });
}

void LiveReception::StartFile(const QString& path) {
  if (running_) return;
  running_ = true;
  QMetaObject::invokeMethod(worker_, [worker = worker_, path] { worker->StartFile(path); });
}

void LiveReception::Stop() {
  QMetaObject::invokeMethod(worker_, [worker = worker_] { worker->Stop(); });
}

void LiveReception::SetTone(std::optional<double> toneHz) {
  // No tone travels as NaN; the worker turns any non-finite value back into nullopt.
  const double hz = toneHz.value_or(std::numeric_limits<double>::quiet_NaN());
  QMetaObject::invokeMethod(worker_, [worker = worker_, hz] { worker->SetTone(hz); });
}

}  // namespace korvatelis
