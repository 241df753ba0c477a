/*
 * Shares loaded models by signature: m_mutex guards the slot map while a slot's own mutex covers
 * the slow load, so different models can load at the same time.
 */
#include "ai/ondevice/Recognizer.h"

std::shared_ptr<Recognizer> RecognizerBackend::load(const RecognizerConfiguration& configuration)
{
    std::shared_ptr<Slot> slot;
    {
        std::lock_guard lock(m_mutex);
        // Drop slots whose model is gone and that nobody is loading.
        for (auto it = m_slots.begin(); it != m_slots.end();) {
            // A count of 1 means the map alone holds the slot; a loading thread took its second
            // reference under this mutex.
            if (it->second.use_count() == 1 && it->second->model.expired())
                it = m_slots.erase(it);
            else
                ++it;
        }
        auto& entry = m_slots[signature(configuration.modelVariant, configuration.modelFolder)];
        if (!entry)
            entry = std::make_shared<Slot>();
        slot = entry;
    }
    std::lock_guard loading(slot->loading);
    if (std::shared_ptr<Recognizer> shared = slot->model.lock())
        return shared;
    std::shared_ptr<Recognizer> loaded = loadModel(configuration);
    // Skipped when loadModel throws, so the next waiter tries the load itself.
    slot->model = loaded;
    return loaded;
}

std::shared_ptr<Recognizer> RecognizerBackend::loaded(const QString& signature)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_slots.find(signature);
    return found == m_slots.end() ? nullptr : found->second->model.lock();
}
