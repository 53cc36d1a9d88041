CREATE OR REPLACE PACKAGE pkg_payroll AS
  -- Payroll helpers for the demo schema.
  PROCEDURE recalc_all;
  FUNCTION monthly_total RETURN NUMBER;
END pkg_payroll;
/
