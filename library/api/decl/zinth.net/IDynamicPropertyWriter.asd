@init(classes)
script {
package zinth.net {
    @cinit(constants)
    public interface IDynamicPropertyWriter {
        @inum(41) function writeDynamicProperties(obj:Object, output:IDynamicPropertyOutput):void;
    }
}
}
