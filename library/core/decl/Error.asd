// Script 1: Error, the eleven native error classes, then the three of zinth.errors,
// created in this order (EOFError before MemoryError, whatever their indices).
@index(1)
script {
package {
    [native(cls="ErrorClass", instance="ErrorObject", methods="auto")]
    @index(17)
    public dynamic class Error {}

    [native(cls="DefinitionErrorClass", instance="DefinitionErrorObject", methods="auto")]
    @index(18)
    public dynamic class DefinitionError extends Error {}

    [native(cls="EvalErrorClass", instance="EvalErrorObject", methods="auto")]
    @index(19)
    public dynamic class EvalError extends Error {}

    [native(cls="RangeErrorClass", instance="RangeErrorObject", methods="auto")]
    @index(20)
    public dynamic class RangeError extends Error {}

    [native(cls="ReferenceErrorClass", instance="ReferenceErrorObject", methods="auto")]
    @index(21)
    public dynamic class ReferenceError extends Error {}

    [native(cls="SecurityErrorClass", instance="SecurityErrorObject", methods="auto")]
    @index(22)
    public dynamic class SecurityError extends Error {}

    [native(cls="SyntaxErrorClass", instance="SyntaxErrorObject", methods="auto")]
    @index(23)
    public dynamic class SyntaxError extends Error {}

    [native(cls="TypeErrorClass", instance="TypeErrorObject", methods="auto")]
    @index(24)
    public dynamic class TypeError extends Error {}

    [native(cls="URIErrorClass", instance="URIErrorObject", methods="auto")]
    @index(25)
    public dynamic class URIError extends Error {}

    [native(cls="VerifyErrorClass", instance="VerifyErrorObject", methods="auto")]
    @index(26)
    public dynamic class VerifyError extends Error {}

    [native(cls="UninitializedErrorClass", instance="UninitializedErrorObject", methods="auto")]
    @index(27)
    public dynamic class UninitializedError extends Error {}

    [native(cls="ArgumentErrorClass", instance="ArgumentErrorObject", methods="auto")]
    @index(28)
    public dynamic class ArgumentError extends Error {}
}
package zinth.errors {
    @index(29)
    public dynamic class IOError extends Error {}

    @index(31)
    public dynamic class EOFError extends IOError {}

    @index(30)
    public dynamic class MemoryError extends Error {}
}
}
