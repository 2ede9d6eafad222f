// The ids of the errors the toplevel's operations raise (their texts are in
// the core's message table). The ids of loading and of the tables are in
// vm/objects/VerifyErrorRaise.h.
#pragma once

#include <cstdint>

namespace tolvane {

enum ToplevelErrorId : int32_t {
    kNotImplementedError = 1001,
    kCallOfNonFunctionError = 1006,
    kConstructOfNonFunctionError = 1007,
    kConvertNullToObjectError = 1009,
    kConvertUndefinedToObjectError = 1010,
    kDescendentsError = 1016,
    kCheckTypeFailedError = 1034,
    kCannotAssignToMethodError = 1037,
    kCantUseInstanceofOnNonObjectError = 1040,
    kIsTypeMustBeClassError = 1041,
    kPrototypeTypeError = 1049,
    kConvertToPrimitiveError = 1050,
    kInvalidURIError = 1052,
    kWriteSealedError = 1056,
    kWrongArgumentCountError = 1063,
    kNotConstructorError = 1064,
    kUndefinedVarError = 1065,
    kFunctionWithBodyError = 1066,
    kReadSealedError = 1069,
    kConstWriteError = 1074,
    kWriteOnlyError = 1077,
    kReadSealedErrorNs = 1081,
    kNoDefaultNamespaceError = 1082,
    kIllegalPrefixError = 1098,
    kIncorrectBaseClassError = 1108,
    kClassCoercionArgumentCountError = 1112,
    kNotAConstructorError = 1115,
    kApplyNotAnArrayError = 1116,
    kDeleteSealedError = 1120,
    kTypeAppOfNonParamTypeError = 1127,
    kInvalidArgumentError = 1508,
    kNullArgumentError = 2007,
};

}  // namespace tolvane
