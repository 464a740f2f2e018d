// RejudgeClip and RejudgeClipV2: one CLIP image feature per object of the frame's one rule,
// judged against the labelled base features (top three labels by object type and check
// selection) or against the prompt manager's best group (its sub type other than 0 filters).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "plugins/ids/events/BaseFeatureSet.h"
#include "plugins/ids/events/Clip.h"
#include "plugins/ids/events/ClipPromptManager.h"
#include "plugins/ids/events/EventPlugin.h"

class RejudgeClip : public EventPlugin {
public:
    int32_t Create(const zvpipe_create_tba_tag* ptba_param, ZVIVS_SDK_Utils_MemHndl hMem,
                   const nlohmann::json& content) override;
    int32_t Process(const EventPluginInput& input, EventPluginOutput& output) override;
    int32_t Control(int32_t, void*) override { return 0; }
    int32_t Destroy() override;
    ~RejudgeClip() override { Destroy(); }

    // The CLIP output of the last Process; -1 when there is none.
    int32_t get_clip_output(zvivs_balg_clip_output_t** out) const;

    // The checks: the filter flag for an object of this type with these top labels.
    static int32_t get_ids_filter(const std::vector<std::string>& top, const std::string& best,
                                  int32_t type);
    static int32_t get_object_filter(const std::vector<std::string>& top);
    static int32_t get_icity_filter(const std::vector<std::string>& top, const std::string& best,
                                    int32_t type);

    std::unique_ptr<BaseFeatureSet> base_feat_;
    std::unique_ptr<Clip> clip_;
    zvivs_balg_clip_output_t* clip_output_ = nullptr;

private:
    int32_t rejudge(const zvivs_balg_clip_output_t* clip_output, const zvpipe_output_od_t* pipe_od,
                    int32_t feature_e, int32_t func_type, EventPluginOutput& output);
};

class RejudgeClipV2 : public EventPlugin {
public:
    int32_t Create(const zvpipe_create_tba_tag* ptba_param, ZVIVS_SDK_Utils_MemHndl hMem,
                   const nlohmann::json& content) override;
    int32_t Process(const EventPluginInput& input, EventPluginOutput& output) override;
    int32_t Control(int32_t, void*) override { return 0; }
    int32_t Destroy() override;
    ~RejudgeClipV2() override { Destroy(); }

    std::unique_ptr<ClipPromptManager> prompt_manager_;
    std::unique_ptr<Clip> clip_;
    zvivs_balg_clip_output_t* clip_output_ = nullptr;

private:
    int32_t rejudge(const zvivs_balg_clip_output_t* clip_output, const zvpipe_output_od_t* pipe_od,
                    int32_t feature_e, EventPluginOutput& output);
};

// The label verdict of the object types 1, 2 and 4: 0 kept, 1 filtered, -1 for another type.
int32_t rejudge_label_verdict(const std::vector<std::string>& top, const std::string& best,
                              int32_t type);

// Throws a runtime error when the prompts' vectors are not as long as the CLIP image feature
// they are scored against.
void rejudge_check_prompt_dim(const ClipPromptManager& prompts);

// Loads the prompt manager of a model directory and runs its self-test listing; null with an
// Error line (module) when the file is broken or holds no prompt, which would keep every alarm.
std::unique_ptr<ClipPromptManager> rejudge_load_prompts(const char* model_path, const char* module);

// Frees the prompt manager and the CLIP model that rejudge_load_prompts' users hold, each that is
// there with its console line ("[prompt_manager_] free", then clip_line).
void rejudge_free_prompts(std::unique_ptr<ClipPromptManager>& prompt_manager,
                          std::unique_ptr<Clip>& clip, const char* clip_line);

// The console list of the set's last query: ranked labels with their scores.
void rejudge_print_scores(const BaseFeatureSet& set);

// Loads the labelled base features "<model path>/all" into *out and lists each row's own query;
// -15 after the Error line of `who` ("<who>::Create ...") when the creation record has no model
// path or the set has no rows or not one label per row (*out then holds the unusable set).
int32_t rejudge_load_base_features(const zvpipe_create_tba_tag* ptba_param, const char* who,
                                   std::unique_ptr<BaseFeatureSet>* out);
