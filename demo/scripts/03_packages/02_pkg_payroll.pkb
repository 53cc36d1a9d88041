CREATE OR REPLACE PACKAGE BODY pkg_payroll AS

  PROCEDURE recalc_all IS
  BEGIN
    UPDATE employees SET salary = ROUND(salary, 2);
    COMMIT;
  END recalc_all;

  FUNCTION monthly_total RETURN NUMBER IS
    v_total NUMBER;
  BEGIN
    SELECT NVL(SUM(salary), 0) INTO v_total FROM employees;
    RETURN v_total;
  END monthly_total;

END pkg_payroll;
/
