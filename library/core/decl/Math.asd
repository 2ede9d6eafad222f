// Script 0: Math.
@index(0)
script {
package {
    [native(cls="MathClass", instance="double", methods="auto", customconstruct="true")]
    @index(16) @placeholder
    public final class Math {}
}
}
